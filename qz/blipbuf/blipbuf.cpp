/*
 * Turns steps in amplitude into 16-bit stereo samples. A synth scales each change of level by its
 * kernel table and adds it to the buffer as differences spread over neighbouring entries. Ending a
 * frame makes those entries readable; reading sums them, lets the level leak towards zero and
 * moves the unread rest to the front. The kernel depends on the sample rate, so the buffer's rate
 * must be set before a synth is attached. A frame's steps go in before that frame is ended.
 */
#include "qz/blipbuf/blipbuf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "qz/common/fatal.h"

namespace qz {

namespace {
constexpr int kSampleShift = 30 - BufferAccuracy;  // accumulator bits above a 16-bit sample
constexpr int kHalfKernel = kBlipRes / 2 * (kBlipQuality - 1);  // 352
}  // namespace

BlipBuffer::BlipBuffer() = default;

void BlipBuffer::setSampleRate(int32_t rate, int32_t msec) {
  QZ_ASSERT(rate > 0, "(rate > 0) is false");
  int32_t size = kBlipMaxSize;
  if (msec != 0) {
    // The extra millisecond, rounded up, makes the length computed back below match the request:
    // 44100 Hz and 250 ms give 11070 samples, 251 whole ms, less 1.
    int64_t s = (static_cast<int64_t>(rate) * (msec + 1) + 999) / 1000;
    if (s < size) size = static_cast<int32_t>(s);
  }
  mRequestedLength = msec;
  if (size != mBufferSize || mBuffer.empty()) mBuffer.assign(static_cast<size_t>(size) + kBlipBufferExtra, 0);
  mBufferSize = size;
  mSampleRate = rate;
  mLength = static_cast<int32_t>(static_cast<int64_t>(size) * 1000 / rate) - 1;
  QZ_ASSERT(msec == 0 || mLength == msec, "(msec_length == 0 || mLength == msec_length) is false");
  // The clock factor and the bass shift both depend on the sample rate. A clock rate of 0 means
  // none was set yet.
  if (mClockRate != 0) clockRate(mClockRate);
  bassFreq(mBassFreq);
  clear();
}

void BlipBuffer::sampleRate(int32_t rate) { setSampleRate(rate, mRequestedLength != 0 ? mRequestedLength : 250); }

void BlipBuffer::clockRate(int32_t rate) {
  QZ_ASSERT(rate > 0, "(rate > 0) is false");
  mClockRate = rate;
  double ratio = static_cast<double>(mSampleRate) / rate;
  // Rounded samples per clock in 16.16: 44100 / 1789773 gives 1615. With no sample rate yet this
  // is 0, and setSampleRate computes it again.
  mFactor = static_cast<int32_t>(std::floor(ratio * (1 << BufferAccuracy) + 0.5));
  QZ_ASSERT(mFactor > 0 || !mSampleRate, "(factor > 0 || !mSampleRate) is false");
}

void BlipBuffer::bassFreq(int32_t freq) {
  mBassFreq = freq;
  int shift = 31;
  if (freq > 0 && mSampleRate > 0) {
    shift = 13;
    // 16 Hz at 44100 gives f = 23, which halves four times before reaching zero, so the shift
    // drops from 13 to 9.
    int64_t f = (static_cast<int64_t>(freq) << 16) / mSampleRate;
    while ((f >>= 1) != 0 && shift > 0) --shift;
  }
  mBassShift = static_cast<uint8_t>(shift);
}

void BlipBuffer::endFrame(uint32_t clocks) {
  // The fraction of a sample carries into the next frame: 29760 clocks at factor 1615 make 733
  // samples and about 0.37 left over.
  mOffset += clocks * static_cast<uint32_t>(mFactor);
  QZ_ASSERT(samplesAvail() <= mBufferSize, "(samplesAvail() <= mBufferSize) is false");
}

void BlipBuffer::removeSilence(int32_t count) {
  QZ_ASSERT(count <= samplesAvail(), "(count <= samplesAvail) is false");
  mOffset -= static_cast<uint32_t>(count) << BufferAccuracy;
}

void BlipBuffer::removeSamples(int32_t count) {
  if (count <= 0) return;
  removeSilence(count);
  // The extra entries hold the tails of steps near the frame's end, which later samples still
  // need.
  const size_t remain = static_cast<size_t>(samplesAvail()) + kBlipBufferExtra;
  int32_t *buf = mBuffer.data();
  std::memmove(buf, buf + count, remain * sizeof *buf);
  std::memset(buf + remain, 0, static_cast<size_t>(count) * sizeof *buf);
}

// Synths keep their last amplitude, so their next update still steps from the old level.
void BlipBuffer::clear() {
  mOffset = 0;
  mReaderAccum = 0;
  std::fill(mBuffer.begin(), mBuffer.end(), 0);
}

int32_t BlipBuffer::readSamples(int16_t *out, int32_t max) {
  int32_t count = std::min(samplesAvail(), max);
  if (count <= 0) return 0;
  const int bass = mBassShift;
  const int32_t *in = mBuffer.data();
  int32_t acc = mReaderAccum;
  for (int32_t k = 0; k < count; ++k) {
    int32_t s = acc >> kSampleShift;
    // At shift 9 the level loses 1/512 of itself per sample, which removes the lowest frequencies.
    acc -= acc >> bass;
    acc += in[k];
    // s >> 24 is 0 or -1 here, giving 32767 or, after the cast, -32768.
    if (static_cast<int16_t>(s) != s) s = 0x7FFF - (s >> 24);
    out[2 * k] = static_cast<int16_t>(s);
    out[2 * k + 1] = static_cast<int16_t>(s);
  }
  mReaderAccum = acc;
  removeSamples(count);
  return count;
}

BlipSynthBase::BlipSynthBase() { std::memset(mImpulses, 0, sizeof mImpulses); }

void BlipSynthBase::setup(double treble, double volume) {
  mLastAmp = 0;
  mTreble = treble;
  trebleEq();
  volumeUnit(volume / kBlipRange);
}

// Rebuilds the kernel for this buffer's rate; a later rate change needs another call. The next
// update steps from zero.
void BlipSynthBase::output(BlipBuffer *buffer) {
  mBuf = buffer;
  trebleEq();
  mLastAmp = 0;
}

void BlipSynthBase::trebleEq() {
  constexpr double pi = std::numbers::pi;
  // Large enough for the mirrored half kernel and the 64-entry look-ahead of the integration.
  float f[kBlipRes + kHalfKernel + kBlipRes] = {};
  const double rate = (mBuf != nullptr && mBuf->mSampleRate != 0) ? mBuf->mSampleRate : 48000.0;

  double oversample = kBlipRes * 2.25 / kHalfKernel + 0.85;
  const double halfRate = rate * 0.5;
  if (mCutoffFreq != 0) oversample = halfRate / mCutoffFreq;
  double cutoff = mRolloffFreq * oversample / halfRate;

  // Windowed sinc with treble shaping.
  {
    cutoff = std::min(cutoff, 0.999);
    const double treble = std::clamp(mTreble, -300.0, 5.0);
    const double maxh = 4096.0;
    const double over = kBlipRes * oversample;
    // Gain per harmonic, chosen so that powAN comes to 10^(treble / 20): about 0.4 for a treble of
    // -8.
    const double rolloff = std::pow(10.0, 1.0 / (maxh * 20.0) * treble / (1.0 - cutoff));
    const double powAN = std::pow(rolloff, maxh - maxh * cutoff);
    const double toAngle = pi / 2.0 / maxh / over;
    float *out = f + kBlipRes;
    for (int i = 0; i < kHalfKernel; ++i) {
      // Odd multiples only, from -703 to -1, so the angle is never zero and neither is the divisor
      // b.
      const double angle = ((i - kHalfKernel) * 2 + 1) * toAngle;
      double c = rolloff * std::cos((maxh - 1.0) * angle) - std::cos(maxh * angle);
      const double cosNc = std::cos(maxh * cutoff * angle);
      const double cosNc1 = std::cos((maxh * cutoff - 1.0) * angle);
      const double cosA = std::cos(angle);
      c = c * powAN - rolloff * cosNc1 + cosNc;
      const double d = 1.0 + rolloff * (rolloff - cosA - cosA);
      const double b = 2.0 - cosA - cosA;
      const double a = 1.0 - cosA - cosNc + cosNc1;
      out[i] = static_cast<float>((a * d + c * b) / (b * d));
    }
    const double toFraction = pi / (kHalfKernel - 1);
    for (int i = 0; i < kHalfKernel; ++i) out[i] = static_cast<float>(out[i] * (0.54 - 0.46 * std::cos(i * toFraction)));
  }

  // The integration below reads up to 64 entries past the half kernel, so the start of the
  // mirrored half must be there.
  for (int i = 0; i < kBlipRes; ++i) f[kBlipRes + kHalfKernel + i] = f[kBlipRes + kHalfKernel - 1 - i];

  double total = 0.0;
  for (int i = 0; i < kHalfKernel; ++i) total += f[kBlipRes + i];
  const double rescale = 32768.0 / 2.0 / total;
  kernel_unit = 32768;

  double sum = 0.0, next = 0.0;
  for (int i = 0; i < kBlipImpulsesSize; ++i) {
    // next - sum is the kernel's sum over the 64 entries from i, one sample's width, because the
    // first 64 entries of f are zero.
    mImpulses[i] = static_cast<int16_t>(std::floor((next - sum) * rescale + 0.5));
    sum += f[i];
    next += f[i + kBlipRes];
  }
  adjustImpulse();

  if (mVolumeUnit != 0.0) {
    const double unit = mVolumeUnit;
    // Cleared so that volumeUnit doesn't return early and scales the new kernel again.
    mVolumeUnit = 0.0;
    volumeUnit(unit);
  }
}

void BlipSynthBase::adjustImpulse() {
  // Makes every phase's taps sum to exactly one step, so a rise and the matching fall cancel.
  for (int p = kBlipRes - 1; p >= kBlipRes / 2 - 1; --p) {
    const int p2 = kBlipRes - 2 - p;
    int32_t error = kernel_unit;
    for (int i = 1; i < kBlipImpulsesSize; i += kBlipRes) {
      error -= mImpulses[i + p];
      error -= mImpulses[i + p2];
    }
    // At p = 31 both indices name the same tap, which was subtracted twice and will count twice.
    if (p == p2) error /= 2;
    mImpulses[kBlipImpulsesSize - kBlipRes + p] = static_cast<int16_t>(mImpulses[kBlipImpulsesSize - kBlipRes + p] + error);
  }
}

void BlipSynthBase::volumeUnit(double unit) {
  if (unit == mVolumeUnit) return;
  if (kernel_unit == 0) trebleEq();
  mVolumeUnit = unit;
  // Volume 1.5 gives a factor of about 1.5, which would round to 2. One doubling makes it 3 and
  // halves kernel_unit to 16384, keeping the product.
  double factor = unit * static_cast<double>(1L << 30) / kernel_unit;
  if (factor > 0.0) {
    int shift = 0;
    // A very small unit needs an attenuated kernel to keep the integer factor meaningful.
    while (factor < 2.0) {
      ++shift;
      factor *= 2.0;
    }
    if (shift != 0) {
      kernel_unit >>= shift;
      QZ_ASSERT(kernel_unit > 0, "(kernel_unit > 0) is false");
      // Shifted while positive, so the right shift never rounds negative taps the other way.
      const int32_t offset = 0x8000 + (1 << (shift - 1));
      const int32_t offset2 = 0x8000 >> shift;
      for (int i = 0; i < kBlipImpulsesSize; ++i)
        mImpulses[i] = static_cast<int16_t>(((mImpulses[i] + offset) >> shift) - offset2);
      // Rounding each tap on its own upsets the sums, so they are matched to the smaller
      // kernel_unit.
      adjustImpulse();
    }
  }
  mDeltaFactor = static_cast<int32_t>(std::floor(factor + 0.5));
}

// offsetResampled writes its taps with no other bounds check, so a step past the buffer must not
// return.
void BlipSynthBase::stepBeyondEnd() { QZ_FATAL("(time >> BufferAccuracy) < mBufferSize is false"); }

}  // namespace qz
