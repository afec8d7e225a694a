// Shared-mode WASAPI capture of the default input device, event driven, with the
// device's own mix format (so no conversion happens inside the system).
#ifdef _WIN32

#include <windows.h>
#include <mmreg.h>
#include <mmdeviceapi.h>
#include <audioclient.h>

#include <atomic>
#include <thread>

#include "vl-voice/src/audio_host.h"

namespace vl {

namespace {

// The class and interface ids used here, as the system documents them.
constexpr GUID kClsidDeviceEnumerator = {0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};
constexpr GUID kIidDeviceEnumerator = {0xa95664d2, 0x9614, 0x4f35, {0xa7, 0x46, 0xde, 0x8d, 0xb6, 0x36, 0x17, 0xe6}};
constexpr GUID kIidAudioClient = {0x1cb9ad4c, 0xdbfa, 0x4c32, {0xb1, 0x78, 0xc2, 0xf5, 0x68, 0xa7, 0x03, 0xb2}};
constexpr GUID kIidCaptureClient = {0xc8adbd64, 0xe71e, 0x48a0, {0xa4, 0xde, 0x18, 0x5c, 0x39, 0x5c, 0xd3, 0x17}};
constexpr GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

constexpr HRESULT kDeviceInvalidated = static_cast<HRESULT>(0x88890004);  // AUDCLNT_E_DEVICE_INVALIDATED

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    ~ComPtr() { reset(); }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// COM for the calling thread, for as long as the guard lives.
class ComApartment {
public:
    ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComApartment() {
        if (ok_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool ok_;
};

struct CoMemFree {
    void operator()(void* p) const { CoTaskMemFree(p); }
};

SampleFormat format_of(const WAVEFORMATEX& wf) {
    WORD tag = wf.wFormatTag;
    WORD bits = wf.wBitsPerSample;
    if (tag == WAVE_FORMAT_EXTENSIBLE && wf.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
        const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(wf);
        if (IsEqualGUID(ext.SubFormat, kSubtypeFloat)) tag = WAVE_FORMAT_IEEE_FLOAT;
        else if (IsEqualGUID(ext.SubFormat, kSubtypePcm)) tag = WAVE_FORMAT_PCM;
        // Only whole containers of the sample size are read as they are.
        if (ext.Samples.wValidBitsPerSample != 0 && ext.Samples.wValidBitsPerSample != bits) return SampleFormat::other;
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT && bits == 32) return SampleFormat::f32;
    if (tag == WAVE_FORMAT_PCM && bits == 16) return SampleFormat::i16;
    return SampleFormat::other;
}

class WasapiStream : public AudioStream {
public:
    WasapiStream(ComPtr<IAudioClient> client, ComPtr<IAudioCaptureClient> capture, HANDLE ready, StreamConfig config,
                 DataCallback data, ErrorCallback error)
        : client_(std::move(client)), capture_(std::move(capture)), ready_(ready), config_(config),
          data_(std::move(data)), error_(std::move(error)) {
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }

    ~WasapiStream() override {
        if (stop_) SetEvent(stop_);
        if (thread_.joinable()) thread_.join();
        if (started_) client_->Stop();
        capture_.reset();
        client_.reset();
        data_ = DataCallback{};
        error_ = nullptr;
        if (ready_) CloseHandle(ready_);
        if (stop_) CloseHandle(stop_);
    }

    bool play() override {
        if (!stop_) return false;
        if (FAILED(client_->Start())) return false;
        started_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }

private:
    void deliver(const BYTE* bytes, UINT32 frames, bool silent) {
        const std::size_t n = static_cast<std::size_t>(frames) * config_.channels;
        switch (config_.format) {
        case SampleFormat::f32: {
            auto* f = std::get_if<0>(&data_);
            if (!f || !*f) return;
            if (silent) {
                scratch_f_.assign(n, 0.0f);
                (*f)(scratch_f_);
            } else {
                (*f)(std::span<const float>(reinterpret_cast<const float*>(bytes), n));
            }
            break;
        }
        case SampleFormat::i16: {
            auto* f = std::get_if<1>(&data_);
            if (!f || !*f) return;
            if (silent) {
                scratch_i_.assign(n, 0);
                (*f)(scratch_i_);
            } else {
                (*f)(std::span<const std::int16_t>(reinterpret_cast<const std::int16_t*>(bytes), n));
            }
            break;
        }
        default:
            break;
        }
    }

    void run() {
        ComApartment com;
        HANDLE waits[2] = {stop_, ready_};
        for (;;) {
            const DWORD w = WaitForMultipleObjects(2, waits, FALSE, 2000);
            if (w == WAIT_OBJECT_0) return;
            if (w != WAIT_OBJECT_0 + 1 && w != WAIT_TIMEOUT) return;
            for (;;) {
                UINT32 packet = 0;
                HRESULT hr = capture_->GetNextPacketSize(&packet);
                if (hr == kDeviceInvalidated) return drop();
                if (FAILED(hr)) {
                    if (error_) error_();
                    break;
                }
                if (packet == 0) break;
                BYTE* bytes = nullptr;
                UINT32 frames = 0;
                DWORD flags = 0;
                hr = capture_->GetBuffer(&bytes, &frames, &flags, nullptr, nullptr);
                if (hr == kDeviceInvalidated) return drop();
                if (FAILED(hr)) {
                    if (error_) error_();
                    break;
                }
                deliver(bytes, frames, (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0);
                capture_->ReleaseBuffer(frames);
            }
        }
    }

    // The device went away: the stream thread ends and drops the callback, which the
    // capture thread sees as the end of the stream.
    void drop() {
        data_ = DataCallback{};
        error_ = nullptr;
    }

    ComPtr<IAudioClient> client_;
    ComPtr<IAudioCaptureClient> capture_;
    HANDLE ready_ = nullptr;
    HANDLE stop_ = nullptr;
    StreamConfig config_;
    DataCallback data_;
    ErrorCallback error_;
    bool started_ = false;
    std::thread thread_;
    std::vector<float> scratch_f_;
    std::vector<std::int16_t> scratch_i_;
};

class WasapiDevice : public AudioDevice {
public:
    explicit WasapiDevice(ComPtr<IMMDevice> device) : device_(std::move(device)) {}

    std::optional<StreamConfig> default_input_config() override {
        ComPtr<IAudioClient> client;
        if (FAILED(device_->Activate(kIidAudioClient, CLSCTX_ALL, nullptr, client.put_void()))) return std::nullopt;
        WAVEFORMATEX* raw = nullptr;
        if (FAILED(client->GetMixFormat(&raw)) || !raw) return std::nullopt;
        std::unique_ptr<WAVEFORMATEX, CoMemFree> mix(raw);
        StreamConfig config;
        config.channels = mix->nChannels;
        config.sample_rate = mix->nSamplesPerSec;
        config.format = format_of(*mix);
        return config;
    }

    std::unique_ptr<AudioStream> build_input_stream(const StreamConfig& config, DataCallback data,
                                                    ErrorCallback error) override {
        ComPtr<IAudioClient> client;
        if (FAILED(device_->Activate(kIidAudioClient, CLSCTX_ALL, nullptr, client.put_void()))) return nullptr;
        WAVEFORMATEX* raw = nullptr;
        if (FAILED(client->GetMixFormat(&raw)) || !raw) return nullptr;
        std::unique_ptr<WAVEFORMATEX, CoMemFree> mix(raw);
        if (mix->nChannels != config.channels || mix->nSamplesPerSec != config.sample_rate ||
            format_of(*mix) != config.format)
            return nullptr;
        if (FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, mix.get(),
                                      nullptr)))
            return nullptr;
        HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!ready) return nullptr;
        ComPtr<IAudioCaptureClient> capture;
        if (FAILED(client->SetEventHandle(ready)) ||
            FAILED(client->GetService(kIidCaptureClient, capture.put_void()))) {
            CloseHandle(ready);
            return nullptr;
        }
        return std::make_unique<WasapiStream>(std::move(client), std::move(capture), ready, config, std::move(data),
                                              std::move(error));
    }

private:
    ComApartment com_;
    ComPtr<IMMDevice> device_;
};

class WasapiHost : public AudioHost {
public:
    std::unique_ptr<AudioDevice> default_input_device() override {
        ComApartment com;
        ComPtr<IMMDeviceEnumerator> enumerator;
        if (FAILED(CoCreateInstance(kClsidDeviceEnumerator, nullptr, CLSCTX_ALL, kIidDeviceEnumerator,
                                    enumerator.put_void())))
            return nullptr;
        ComPtr<IMMDevice> device;
        if (FAILED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.put())) || !device) return nullptr;
        return std::make_unique<WasapiDevice>(std::move(device));
    }
};

}  // namespace

std::shared_ptr<AudioHost> system_audio_host() { return std::make_shared<WasapiHost>(); }

}  // namespace vl

#endif  // _WIN32
