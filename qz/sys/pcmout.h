#pragma once
// PCM output over SDL2's audio: the default device, 44100 Hz, stereo, signed 16-bit, 512
// sample frames per callback. The fill callback runs on SDL's audio thread. The sound module
// reaches the device only through this class.

#include <cstdint>
#include <span>
#include <stdexcept>

namespace qz {

class PcmOutput {
public:
  using FillFn = void (*)(std::span<int16_t>);

  static constexpr int kRate = 44100;
  static constexpr int kChannels = 2;
  static constexpr int kFrames = 512;

  PcmOutput() = default;
  PcmOutput(const PcmOutput &) = delete;
  PcmOutput &operator=(const PcmOutput &) = delete;
  ~PcmOutput() { close(); }

  // Opens the default device, or, when none can be opened, SDL's silent "dummy" driver, which
  // calls back at nearly the same pace. Throws std::runtime_error ("wave out open") when both
  // fail. The device starts paused.
  void open(FillFn fill);
  // Starts the callbacks.
  void play();
  // Stops and releases the device; the callback has returned for good afterwards. Never call it
  // from inside the callback.
  void close();
  bool isOpen() const { return dev_ != 0; }

private:
  static void callback(void *user, uint8_t *stream, int len);
  uint32_t dev_ = 0;
  FillFn fill_ = nullptr;
};

}  // namespace qz
