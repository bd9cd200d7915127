#pragma once
// The sound-effect bank and the one-channel effect mixer.

#include <cstdint>
#include <span>
#include <vector>

namespace qz {
class VFile;
}

namespace music {

using SoundSamples = std::vector<int16_t>;  // mono, 44100 Hz

extern bool xoptSoundOn;

inline constexpr int32_t kNoPriority = -666;
inline constexpr int32_t kBankRate = 6100;

// Builds the bank from a bank file (the built-in one is "VORN.SND"), replacing the current one.
void loadSoundBank(qz::VFile fl);
// Converts one 6100 Hz signed 8-bit recording to 44100 Hz 16-bit samples.
SoundSamples convertRecording(std::span<const int8_t> rec, std::vector<float> &scratch);

// Installs a converted bank; replaced banks stay allocated.
void installSoundBank(std::vector<SoundSamples> bank);
size_t soundBankSize();
const SoundSamples *soundBankEntry(size_t index);

// Audio side.
void takeSoundRequest();
void mixSound(std::span<int16_t> buffer);

}  // namespace music
