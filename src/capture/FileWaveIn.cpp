// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/FileWaveIn.h"

#include "capture/PacedStream.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace {

/// Plays a loaded sound from its start, again and again.
class FileStream : public PacedStream {
public:
    FileStream(HWND callbackWindow, const WAVEFORMATEX& format, DWORD_PTR instance,
               std::shared_ptr<const std::vector<std::int16_t>> samples)
        : PacedStream(callbackWindow, format, instance), m_samples(std::move(samples))
    {
    }

protected:
    void render(std::int16_t* out, std::size_t frames) override
    {
        const std::vector<std::int16_t>& sound = *m_samples;
        const std::size_t length = sound.size() / 2;
        while (frames > 0) {
            const std::size_t n = std::min(frames, length - m_next);
            std::copy_n(sound.data() + 2 * m_next, 2 * n, out);
            out += 2 * n;
            frames -= n;
            m_next = (m_next + n) % length;
        }
    }

private:
    std::shared_ptr<const std::vector<std::int16_t>> m_samples;
    std::size_t m_next = 0;
};

std::int16_t ToSample(float value)
{
    return static_cast<std::int16_t>(std::lrint(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
}

void Append(std::vector<std::int16_t>& samples, const float* stereo, long frames)
{
    for (long i = 0; i < 2 * frames; ++i)
        samples.push_back(ToSample(stereo[i]));
}

/// Reads an open sound file to the end as stereo at 44100 Hz; returns a
/// failure text or an empty one.
std::string ReadAll(SNDFILE* file, const SF_INFO& info, std::vector<std::int16_t>& samples)
{
    constexpr sf_count_t Chunk = 4096;
    const int channels = info.channels;
    const double ratio = static_cast<double>(FileWaveIn::Rate) / info.samplerate;
    std::vector<float> in(static_cast<std::size_t>(Chunk * channels));
    std::vector<float> stereo(2 * Chunk);
    const long outFrames = static_cast<long>(Chunk * ratio) + 64;
    std::vector<float> out(2 * static_cast<std::size_t>(outFrames));

    SRC_STATE* converter = nullptr;
    if (info.samplerate != FileWaveIn::Rate) {
        int error = 0;
        converter = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
        if (!converter)
            return std::string("the sample rate converter failed: ") + src_strerror(error);
    }
    std::string failure;
    bool end = false;
    while (!end && failure.empty()) {
        const sf_count_t read = sf_readf_float(file, in.data(), Chunk);
        end = read <= 0;
        // Mono on both channels; of more channels the first two.
        for (sf_count_t i = 0; i < read; ++i) {
            stereo[2 * i] = in[i * channels];
            stereo[2 * i + 1] = in[i * channels + (channels > 1 ? 1 : 0)];
        }
        if (!converter) {
            Append(samples, stereo.data(), static_cast<long>(read));
            continue;
        }
        SRC_DATA data{};
        data.data_in = stereo.data();
        data.input_frames = static_cast<long>(std::max<sf_count_t>(read, 0));
        data.src_ratio = ratio;
        data.end_of_input = end ? 1 : 0;
        // At the end the converter is drained until it gives nothing more.
        do {
            data.data_out = out.data();
            data.output_frames = outFrames;
            if (const int error = src_process(converter, &data)) {
                failure = std::string("the sample rate converter failed: ") + src_strerror(error);
                break;
            }
            Append(samples, out.data(), data.output_frames_gen);
            data.data_in += 2 * data.input_frames_used;
            data.input_frames -= data.input_frames_used;
        } while (data.input_frames > 0 || (end && data.output_frames_gen > 0));
    }
    if (converter)
        src_delete(converter);
    return failure;
}

} // namespace

FileWaveIn::FileWaveIn() = default;

FileWaveIn::~FileWaveIn() = default;

std::string FileWaveIn::load(const std::string& path)
{
    const std::string refused = "Cannot play the sound file \"" + path + "\": ";
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return refused + sf_strerror(nullptr);
    std::string failure;
    if (info.channels < 1 || info.samplerate < 1)
        failure = "it holds no channels.";
    else if (!src_is_valid_ratio(static_cast<double>(Rate) / info.samplerate))
        failure = "its sample rate of " + std::to_string(info.samplerate) + " Hz cannot be converted.";
    else if (info.frames / info.samplerate >= MaxSeconds)
        failure = "it is longer than an hour.";
    auto samples = std::make_shared<std::vector<std::int16_t>>();
    if (failure.empty()) {
        samples->reserve(static_cast<std::size_t>(2 * (info.frames * Rate / info.samplerate + 64)));
        failure = ReadAll(file, info, *samples);
    }
    sf_close(file);
    if (failure.empty() && samples->empty())
        failure = "it holds no sound.";
    if (!failure.empty())
        return refused + failure;
    m_samples = std::move(samples);
    return {};
}

const std::vector<std::int16_t>& FileWaveIn::samples() const
{
    static const std::vector<std::int16_t> none;
    return m_samples ? *m_samples : none;
}

UINT FileWaveIn::deviceCount()
{
    return m_samples ? 1 : 0;
}

WaveInStream* FileWaveIn::open(UINT deviceId, const WAVEFORMATEX& format, HWND callbackWindow, DWORD_PTR instance,
                                   MMRESULT& error)
{
    if (!m_samples || (deviceId != 0 && deviceId != WAVE_MAPPER)) {
        error = MMSYSERR_BADDEVICEID;
        return nullptr;
    }
    if (!PacedStream::AcceptsFormat(format)) {
        error = WAVERR_BADFORMAT;
        return nullptr;
    }
    return new FileStream(callbackWindow, format, instance, m_samples);
}
