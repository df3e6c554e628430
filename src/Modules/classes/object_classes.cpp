/*
 * Connects the object manager to the game's classes through function pointers.
 */
#include "object_classes.h"

#include "attribute_application.h"
#include "object_class_hooks.h"
#include "object_type_table.h"
#include "quest_objects.h"

// Makes no object itself; the hooks are filled before they are handed over together.
void InstallObjectClasses() {
    ObjectClassHooks hooks;
    hooks.makeObject = &MakeObjectOfType;
    hooks.applyClassAttributes = &ApplyClassAttributes;
    hooks.setupRandomQuests = &SetupRandomQuests;
    SetObjectClassHooks(hooks);
}
