#pragma once
// Band-limited synthesis: amplitude steps at arbitrary input-clock times become output samples
// without aliasing. Each step is spread over 12 neighbouring samples from a windowed-sinc table
// with 64 sub-sample phases; reading integrates the accumulated differences and removes the
// lowest frequencies.

#include <cstdint>
#include <vector>

namespace qz {

// Resampled time is a 16.16 fixed-point sample position.
inline constexpr int BufferAccuracy = 16;
inline constexpr int kBlipPhaseBits = 6;
inline constexpr int kBlipRes = 1 << kBlipPhaseBits;  // phases per sample
inline constexpr int kBlipWidestImpulse = 16;
inline constexpr int kBlipBufferExtra = kBlipWidestImpulse + 2;  // entries past the end of every buffer
inline constexpr int kBlipMaxSize = 65453;                      // largest buffer, in samples
inline constexpr int kBlipQuality = 12;                         // kernel width in points
inline constexpr int kBlipRange = 32767;                        // largest amplitude
inline constexpr int kBlipImpulsesSize = kBlipRes / 2 * kBlipQuality + 1;

class BlipSynthBase;

class BlipBuffer {
public:
  BlipBuffer();
  BlipBuffer(const BlipBuffer &) = delete;
  BlipBuffer &operator=(const BlipBuffer &) = delete;

  // Sizes the buffer for `msec` milliseconds at `rate` (0 ms: the largest size) and clears it.
  void setSampleRate(int32_t rate, int32_t msec);
  // setSampleRate with the length asked for last (250 ms when none was).
  void sampleRate(int32_t rate);
  void clockRate(int32_t rate);
  void bassFreq(int32_t freq);

  // Makes the clocks of the frame just run available as samples.
  void endFrame(uint32_t clocks);
  int32_t samplesAvail() const { return static_cast<int32_t>(mOffset >> BufferAccuracy); }
  void removeSilence(int32_t count);
  void removeSamples(int32_t count);
  void clear();
  // Reads up to `max` samples into an interleaved stereo buffer, each sample to both slots.
  int32_t readSamples(int16_t *out, int32_t max);

  int32_t bufferSize() const { return mBufferSize; }
  int32_t getSampleRate() const { return mSampleRate; }
  int32_t getClockRate() const { return mClockRate; }
  int32_t getLength() const { return mLength; }
  int32_t factor() const { return mFactor; }
  unsigned bassShift() const { return mBassShift; }
  uint32_t offset() const { return mOffset; }

private:
  friend class BlipSynthBase;

  int32_t mFactor = 0x7FFFFFFF;
  uint32_t mOffset = 0;
  std::vector<int32_t> mBuffer;
  int32_t mBufferSize = 0;
  int32_t mReaderAccum = 0;
  uint8_t mBassShift = 0;
  int32_t mSampleRate = 0;
  int32_t mClockRate = 0;
  int32_t mBassFreq = 16;
  int32_t mLength = 0;
  int32_t mRequestedLength = 0;
};

// One channel's step generator: remembers the channel's last amplitude and owns the kernel.
class BlipSynthBase {
public:
  BlipSynthBase();
  BlipSynthBase(const BlipSynthBase &) = delete;
  BlipSynthBase &operator=(const BlipSynthBase &) = delete;

  void setup(double treble, double volume);
  void output(BlipBuffer *buffer);
  // Adds the change from the last amplitude as a step at `clockTime` input clocks into the
  // frame being built.
  void update(uint32_t clockTime, int32_t amplitude) {
    if (amplitude > kBlipRange) amplitude = kBlipRange;
    if (amplitude < -kBlipRange) amplitude = -kBlipRange;
    int32_t delta = amplitude - mLastAmp;
    mLastAmp = amplitude;
    offsetResampled(clockTime * static_cast<uint32_t>(mBuf->mFactor) + mBuf->mOffset, delta);
  }
  // Adds a step of `delta` at resampled time `time` (16.16 samples from the buffer's start).
  void offsetResampled(uint32_t time, int32_t delta) {
    const uint32_t index = time >> BufferAccuracy;
    if (index >= static_cast<uint32_t>(mBuf->mBufferSize)) stepBeyondEnd();
    delta *= mDeltaFactor;
    const int phase = static_cast<int>((time >> (BufferAccuracy - kBlipPhaseBits)) & (kBlipRes - 1));
    int32_t *buf = mBuf->mBuffer.data() + index;
    const int16_t *first = mImpulses + kBlipRes - phase;
    const int16_t *second = mImpulses + phase;
    for (int k = 0; k < 6; ++k) buf[2 + k] += first[kBlipRes * k] * delta;
    for (int k = 0; k < 6; ++k) buf[8 + k] += second[kBlipRes * (5 - k)] * delta;
  }

  void trebleEq();
  void volumeUnit(double unit);
  void adjustImpulse();

  int32_t lastAmp() const { return mLastAmp; }
  void setLastAmp(int32_t amp) { mLastAmp = amp; }
  int32_t kernelUnit() const { return kernel_unit; }
  int32_t deltaFactor() const { return mDeltaFactor; }
  const int16_t *impulses() const { return mImpulses; }

private:
  [[noreturn]] static void stepBeyondEnd();

  int16_t mImpulses[kBlipImpulsesSize];
  double mTreble = 0.0;
  int32_t mRolloffFreq = 0;
  int32_t mCutoffFreq = 0;
  double mVolumeUnit = 0.0;
  int32_t kernel_unit = 0;
  BlipBuffer *mBuf = nullptr;
  int32_t mLastAmp = 0;
  int32_t mDeltaFactor = 0;
};

}  // namespace qz
