#pragma once
// Sound and music for the game: PSGF tunes played through the emulated AY-3-8910, one sound
// effect at a time mixed on top, and the audio thread that feeds the sound device.
//
// The game thread calls everything here except fillAudioBuffer; requests are handed to the
// audio side without waiting, the newest one before a fill wins.

#include <cstdint>
#include <span>
#include <string_view>

namespace music {

// Registers "snd_music" and "snd_sound". Call once at start-up, after the console's start-up.
void musicStartup();

// Tunes: "bgm1", "bgm2", "ending", "gameover", "miss", "powerup", "start" from "mus/NAME.psgf".
void loadAllMusic();
void loadMusic(std::string_view name);
// Plays a loaded tune from its start (a name not loaded silences the music).
void playMusic(std::string_view name, bool loop);
void stopMusic();
// How often the current tune has reached its end (0 until it has).
int32_t musicFinished();
void pauseMusic(bool flag);

// Sound effects: the bank "VORN.SND", converted to 44100 Hz.
void loadSounds();
// Plays bank entry `index` if `priority` wins over the playing effect; `x` (the source's screen
// position) is not used. An index outside the bank stops the effect.
void playSound(int index, int x, int priority);
void stopSound();

// The audio thread: startAudio once after loading, stopAudio at exit (returns once the device
// is closed, or at once when audio never started). SDL's audio must already be running, started
// on the main thread (qz::sdlStartup with kSdlAudio); without it the output can only open the
// silent "dummy" driver.
void startAudio();
void stopAudio();
// The audio run state: 0 not started, 1 starting, 2 running, 666 stop requested, 667 stopped.
int32_t audioRunState();

// Fills an interleaved stereo 16-bit buffer completely: takes the newest requests, renders the
// music and adds the effect. Runs on the audio side only (the device's callback, or a test).
void fillAudioBuffer(std::span<int16_t> buffer);

}  // namespace music
