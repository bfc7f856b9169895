/*
 * Builds test signals by cutting, scaling and mixing recorded sounds and generated waves, all as
 * 16-bit samples in frames of 160. The recorded sounds are loaded once and shared by the fixed set
 * and the random generator. Mixing is done in double and clipped to 16 bits at the end, so an
 * overdriven signal saturates and does not wrap. The random generator takes its choices from the
 * caller's engine, so the engine's state on entry decides the signal.
 */
#include "test_signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "oracle.h"

namespace signals {

namespace {

constexpr int kFrame = 160;

Pcm trimmed(Pcm v, int frames) {
  // Only shortens, never pads: 1000 samples with 10 frames asked for give 6 whole frames, 960
  // samples.
  v.resize(std::min(v.size(), static_cast<size_t>(frames) * kFrame) / kFrame * kFrame);
  return v;
}

// The clamp comes before the rounding so that the cast cannot overflow: 40000 becomes 32767.
int16_t clip(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))); }

double rms(const Pcm& v) {
  double e = 0;
  for (int16_t s : v) e += static_cast<double>(s) * s;
  return v.empty() ? 0 : std::sqrt(e / static_cast<double>(v.size()));
}

// a * ga + b * gb + dc, clipped to 16 bits; b repeats when it is shorter.
Pcm mix(const Pcm& a, double ga, const Pcm& b, double gb, double dc = 0) {
  Pcm out(a.size());
  // The result is as long as a. An empty b is tested before the modulo, which would otherwise
  // divide by zero.
  for (size_t i = 0; i < a.size(); i++)
    out[i] = clip(a[i] * ga + (b.empty() ? 0 : b[i % b.size()] * gb) + dc);
  return out;
}

Pcm scaled(const Pcm& a, double g) { return mix(a, g, {}, 0); }

// Noise scaled to lie snr_db below the speech's level.
Pcm with_noise(const Pcm& speech, const Pcm& noise, double snr_db) {
  // The ratio of levels brings the noise to the speech's level, then the power of ten lowers it:
  // 20 dB gives a factor of 0.1, -5 dB about 1.78. The noise must not be silent, as its level is a
  // divisor.
  return mix(speech, 1, noise, rms(speech) / rms(noise) * std::pow(10, -snr_db / 20));
}

// Full scale is -32768..32767: the top is clipped from 32768.
Pcm square(double hz, double amplitude, int frames) {
  Pcm v(static_cast<size_t>(frames) * kFrame);
  // The phase is the fraction of a period at 8000 samples a second. At 100 Hz a period is 80
  // samples, 40 high and then 40 low.
  for (size_t i = 0; i < v.size(); i++)
    v[i] = clip(std::fmod(hz * static_cast<double>(i) / 8000, 1.0) < 0.5 ? amplitude : -amplitude);
  return v;
}

Pcm sine(double hz, double amplitude, int frames) {
  Pcm v(static_cast<size_t>(frames) * kFrame);
  for (size_t i = 0; i < v.size(); i++) v[i] = clip(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / 8000));
  return v;
}

Pcm constant(double level, int frames) { return Pcm(static_cast<size_t>(frames) * kFrame, clip(level)); }

void append(Pcm* to, const Pcm& v) { to->insert(to->end(), v.begin(), v.end()); }

struct Sounds {
  Pcm speech = oracle::load_signal("speech");
  Pcm white = oracle::load_signal("noise");
  Pcm pink = oracle::load_signal("pink");
  Pcm tone = oracle::load_signal("tone");
  Pcm chord = oracle::load_signal("chord");
  Pcm music = oracle::load_signal("music");
  Pcm sweep = oracle::load_signal("sweep");
};

const Sounds& sounds() {
  // Loaded on the first call and kept until the program ends, so references and pointers to the
  // sounds stay valid.
  static const Sounds s;
  return s;
}

}  // namespace

std::vector<Signal> catalogue() {
  const Sounds& s = sounds();
  const Pcm speech = trimmed(s.speech, 150);
  const double full = 32768;
  std::vector<Signal> out = {
      {"speech x0.05", scaled(speech, 0.05)},
      {"speech x1", speech},
      {"speech x4, clipped", scaled(speech, 4)},
      {"speech x30, hard clipped", scaled(speech, 30)},
      {"speech in white noise, 20 dB", with_noise(speech, s.white, 20)},
      {"speech in white noise, 5 dB", with_noise(speech, s.white, 5)},
      {"speech in white noise, -5 dB", with_noise(speech, s.white, -5)},
      // Pink noise 25 dB below full scale, and relative to the speech.
      {"speech in pink noise at -25 dBFS", mix(speech, 1, s.pink, full * std::pow(10, -25.0 / 20) / rms(s.pink))},
      {"speech in pink noise, 15 dB", with_noise(speech, s.pink, 15)},
      {"speech in pink noise, 0 dB", with_noise(speech, s.pink, 0)},
      {"loud speech in pink noise, clipped", scaled(with_noise(speech, s.pink, 10), 6)},
      {"two tones", trimmed(s.tone, 100)},
      {"chord", trimmed(s.chord, 100)},
      {"chord x4, clipped", scaled(trimmed(s.chord, 100), 4)},
      {"plucked notes", trimmed(s.music, 150)},
      {"square 100 Hz, full scale", square(100, full, 50)},
      {"square 800 Hz, full scale", square(800, full, 50)},
      {"square 3 kHz, full scale", square(3000, full, 50)},
      {"sine 300 Hz, full scale", sine(300, full, 50)},
      {"sine 1 kHz, full scale", sine(1000, full, 50)},
      {"speech + DC 8000", mix(speech, 1, {}, 0, 8000)},
      {"speech + DC -20000, clipped", mix(speech, 1, {}, 0, -20000)},
      {"DC full scale", constant(32767, 30)},
      {"silence", constant(0, 60)},
      {"silence in low white noise", scaled(trimmed(s.white, 60), 0.003)},
      {"silence in low pink noise", scaled(trimmed(s.pink, 60), 0.01)},
  };
  // Abrupt changes between silence, loud speech and full-scale waves.
  Pcm cuts;
  // The second round differs from the first: 40 frames of loud speech after 30, and a 500 Hz
  // square after 200 Hz.
  for (int r = 0; r < 2; r++) {
    append(&cuts, constant(0, 10));
    append(&cuts, scaled(trimmed(s.speech, 30 + 10 * r), 3));
    append(&cuts, constant(0, 5));
    append(&cuts, square(200 + 300 * r, full, 8));
    append(&cuts, constant(-32768, 3));
    append(&cuts, trimmed(s.speech, 20));
  }
  out.push_back({"silence, speech and full-scale cuts", cuts});
  return out;
}

// Each segment is made at full level, then gets its gain, noise and offset, and is appended. The
// order and number of draws from rng are part of the result: adding or moving one changes the
// signals that a seed gives from there on.
Signal random(std::mt19937& rng, bool loud) {
  const Sounds& s = sounds();
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Speech is listed three times so that it is picked in about a third of the cases. names must
  // keep the same order, as one index serves both arrays.
  const Pcm* sources[] = {&s.speech, &s.speech, &s.speech, &s.white, &s.pink, &s.tone, &s.chord, &s.music, &s.sweep};
  const char* names[] = {"speech", "speech", "speech", "white", "pink", "tone", "chord", "music", "sweep"};
  Signal sig;
  const int segments = 1 + pick(3);
  for (int k = 0; k < segments; k++) {
    // 5 to 44 frames, or 0.1 to 0.88 seconds.
    const int frames = 5 + pick(40);
    Pcm seg;
    std::string name;
    // Recorded sounds take three of the six values, so about half of the segments; waves, silence
    // and DC take one each.
    switch (pick(6)) {
      case 0:
      case 1:
      case 2: {  // a piece of a recorded sound
        const int i = pick(9);
        const Pcm& src = *sources[i];
        // Starts on a frame boundary of the source, which must hold at least one frame; the copy
        // wraps to the beginning when it runs past the end.
        const size_t from = (rng() % (src.size() / kFrame)) * kFrame;
        for (size_t n = 0; n < static_cast<size_t>(frames) * kFrame; n++) seg.push_back(src[(from + n) % src.size()]);
        name = names[i];
        break;
      }
      case 3: {
        const double hz = uniform(40, 3900);
        seg = pick(2) == 0 ? square(hz, 32768, frames) : sine(hz, 32768, frames);
        // The first two samples tell the waves apart. Below 4000 Hz the second sample's phase is
        // under 0.5, so a square is still high there, while a sine has left its starting zero.
        name = (seg[1] == seg[0] ? "square " : "sine ") + std::to_string(static_cast<int>(hz));
        break;
      }
      case 4:
        seg = constant(0, frames);
        name = "silence";
        break;
      default:
        seg = constant(pick(2) == 0 ? 32767 : -32768, frames);
        name = "DC";
        break;
    }
    // Level from -50 dB to +30 dB, often clipping.
    const double gain = std::pow(10, uniform(-50, 30) / 20);
    const Pcm& noise = pick(2) == 0 ? s.white : s.pink;
    // Added in about one segment of three, at a gain from 0.001 to 1; zero also keeps it out of
    // the name below.
    const double noise_gain = pick(3) == 0 ? std::pow(10, uniform(-60, 0) / 20) : 0;
    const double dc = pick(4) == 0 ? uniform(-32768, 32767) : 0;
    // Starting in the first half leaves at least half of the noise to loop over.
    const size_t noise_from = rng() % (noise.size() / 2);
    std::vector<double> v(seg.size());
    double peak = 0;
    // Kept unclipped in double, so that peak is the true height of the sum and the scaling below
    // can keep its shape.
    for (size_t n = 0; n < seg.size(); n++) {
      v[n] = seg[n] * gain + noise[noise_from + n % (noise.size() - noise_from)] * noise_gain + dc;
      peak = std::max(peak, std::abs(v[n]));
    }
    // Peaks at -6 dB of full scale at most, unless loud signals are asked for.
    const double limit = loud ? 1e300 : 4000;
    // One factor for the whole segment, noise and offset included: with the limit at 4000, a peak
    // of 16000 scales everything by 0.25 and a peak of 3000 changes nothing. With loud set, clip
    // alone bounds the samples.
    for (size_t n = 0; n < seg.size(); n++) seg[n] = clip(peak > limit ? v[n] * limit / peak : v[n]);
    char num[32];
    std::snprintf(num, sizeof num, " x%.4g", gain);
    std::string desc = (k > 0 ? " | " : "") + name + num;
    if (noise_gain > 0) {
      std::snprintf(num, sizeof num, " + noise x%.3g", noise_gain);
      desc += num;
    }
    if (dc != 0) desc += " + DC " + std::to_string(static_cast<int>(dc));
    sig.name += desc + " (" + std::to_string(frames) + " frames)";
    append(&sig.pcm, seg);
  }
  return sig;
}

}  // namespace signals
