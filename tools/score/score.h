// Text scores for the three-channel square-wave chip, and their compilation into
// 60 Hz register frames (the ".psgf" tune files the game plays).
//
// A score is a list of directives, instrument blocks and channel blocks:
//
//   tempo 150              quarter notes per minute (or: beat 24 = frames per quarter)
//   meter 4/4              bar length checked at every '|' in the channels
//   instrument lead        a sound: volume shape, pitch effects, noise, hardware envelope
//     attack 2             frames to rise to the note's volume
//     decay 10 11          frames to fall to a sustain level (0..15, 15 = note volume)
//     fade 12              afterwards one level step lower every 12 frames
//     release 3            the note's last frames fade to silence
//     vibrato 12 20 6      after 12 frames, +-20 cents, one cycle per 6 frames
//     arpeggio 0 4 7       semitone offsets cycled while the note sounds
//     arpspeed 1           frames per arpeggio step
//     slide -60            pitch change in cents per frame (drums, falls)
//     pitch 7              fixed pitch offset in semitones
//     noise 6              noise on, at this noise period (0..31)
//     noisefor 3           noise only during the first 3 frames
//     tone off             tone off (noise-only sounds); "tonefor 2" limits it instead
//     hwenv 9 1400         hardware envelope: shape, period; restarted at each note
//     fixed 40             always this MIDI note, whatever is written (drums)
//   end
//   pattern NAME           a stretch of channel text, used in channels as $NAME
//   end
//   channel A              music for channel A, B or C in the MML-like note language:
//     @lead v12 o5 l8      instrument, volume 0..15, octave 0..8, default length
//     c d e f g a b        notes; '+' sharpens, '-' flattens: f+4 b-8.
//     r                    rest;  lengths 1 2 4 8 16 32 (and 3 6 12 24 for triplets), dots
//     c4^8                 tie: one note of a quarter and an eighth
//     c8&d8                legato: d continues c's volume shape without a new attack
//     > <                  octave up / down;  k-2  transpose by semitones
//     [ ... ]3             repeat three times;  |  bar line (checked against the meter)
//   end
//
// Every channel must end at the same time; '#' starts a comment.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace score {

struct Instrument {
  std::string name;
  int attack = 0;      // frames
  int decay = 0;       // frames
  int sustain = 15;    // 0..15
  int fade = 0;        // frames per level step after the decay; 0 = none
  int release = 0;     // frames
  int vibDelay = 0, vibDepth = 0, vibPeriod = 0; // frames, cents, frames
  std::vector<int> arpeggio;                     // semitones
  int arpSpeed = 1;
  int slide = 0;       // cents per frame
  int pitch = 0;       // semitones
  int noise = -1;      // noise period, -1 = no noise
  int noiseFor = 0;    // frames, 0 = whole note
  bool tone = true;
  int toneFor = 0;     // frames, 0 = whole note
  int fixed = -1;      // MIDI note played whatever the score's pitch (drums); -1 = none
  int hwShape = -1;    // -1 = fixed levels
  int hwPeriod = 0;
};

struct Note {
  int start = 0, end = 0; // frames
  int midi = -1;          // -1 = rest
  int volume = 0;
  int instrument = 0;     // index into Score::instruments
  bool legato = false;    // continues the previous note's shape
  int line = 0;           // source line, for messages
};

struct Score {
  std::string file;
  double framesPerBeat = 24.0;
  int meterNum = 4, meterDen = 4;
  std::vector<Instrument> instruments;
  std::map<std::string, int> instrumentIndex;
  std::array<std::vector<Note>, 3> channels;
  std::array<bool, 3> channelUsed{};
  int lengthFrames = 0;
};

// One frame of the tune file: values for R0..R13, the write mask, the duration in samples.
struct Frame {
  std::array<uint8_t, 14> regs{};
  uint16_t mask = 0;
  uint16_t duration = 735;
};

// Parses a score; throws SourceError with the file and line of the first fault.
Score parseScore(const std::string &text, const std::string &file);

struct CompileOptions {
  // Channels left out of the output (their level stays 0): used to check one voice alone.
  std::array<bool, 3> mute{};
};

// Turns a parsed score into register frames. Frame 0 writes every register the tune
// relies on (all of R0..R12, and R13 only when a hardware envelope starts there), later
// frames only the registers that change, plus R13 wherever an envelope note starts.
std::vector<Frame> compileScore(const Score &score, const CompileOptions &opt = {});

// The ".psgf" file image: "PSGF", version 0, frame count, 18-byte frames.
std::string encodePsgf(const std::vector<Frame> &frames);

// Chip tone period for a MIDI note number (A4 = 69 = 440 Hz), clamped to 1..4095.
int tonePeriodForMidi(double midi);

// Frequency the chip produces for a tone period.
double frequencyForPeriod(int period);

} // namespace score
