// Which class each type id makes and how a class's attribute records apply
// to it: the table that knows every object class of the game, from the
// objects up to the hero, the enemies, the props, the city and the quests.
#pragma once

// Hands the type-id table, the attribute application and the random quests'
// set-up to the object manager (object_class_hooks.h); the game calls it once
// at start-up.
void InstallObjectClasses();
