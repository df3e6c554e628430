// Timed full-screen effects of boss attacks: a poison that twists the
// picture, a colour tint and a radial blur. Each is started from a short
// comma-separated parameter text, keeps one timer per effect type and is
// ended by the frame update once its time is over. One object exists while
// a level exists; the level's managers create and destroy it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The effect types a boss attack starts.
enum CBossScreenEffect : int32_t {
    kBossScreenPoison = 0,
    kBossScreenTint = 1,
    kBossScreenRadialBlur = 2,
};

class CBossScreenEffects {
public:
    // Publishes the object as the level's instance.
    CBossScreenEffects();
    // Ends every running effect (StopAll), then clears the instance.
    ~CBossScreenEffects();
    CBossScreenEffects(const CBossScreenEffects&) = delete;
    CBossScreenEffects& operator=(const CBossScreenEffects&) = delete;

    // The level's object; null between levels.
    static CBossScreenEffects* GetInstance();
    // Level creation: makes the object unless one exists.
    static CBossScreenEffects* CreateForLevel();
    // Level removal: destroys the object when there is one.
    static void DestroyForLevel();

    // Starts an effect from its parameter text (numbers separated by ",",
    // counted from 1): the poison needs exactly 5, the tint exactly 7, the
    // radial blur at least 2; any other count starts nothing. A running
    // effect of the same type gets the new timer.
    void Start(int32_t type, const std::string& text);
    // Ends the effect's picture and sound; the timer is left to Update.
    void Stop(int32_t type);
    // Counts the timers down; an effect whose time is 0 or less is stopped
    // and forgotten, so it lasts its time plus at most one frame.
    void Update(int32_t dt);
    // Stops the poison, the tint and the radial blur, then forgets every
    // timer.
    void StopAll();

    // The numbers of a parameter text: the text split at ",", each part as
    // an integer (atoi) and as a float (atof).
    struct Parts {
        std::vector<int32_t> ints;
        std::vector<float> floats;
        size_t size() const { return ints.size(); }
    };
    static Parts SplitParts(const std::string& text);

    // Time left of every running effect by type, in ms.
    std::map<int32_t, int32_t> timers;
    // Fade-back times of the poison and the tint when they end; used once.
    int32_t poisonFadeTime = 0;
    int32_t tintFadeTime = 0;

    static constexpr const char* kPoisonSound = "ev_sfx_tobrek_poison_loop";
    static constexpr const char* kTwistTechnique = "PP_Twisted1";
};
