// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave-input capture layer: the records, result codes and operations the
// recorder drives, in the shape of the classic multimedia wave-input calls.
// The operations forward to one process-wide backend (PortAudio in the
// program, a scripted device in tests); the bookkeeping of header flags and
// handle checks is done here, once, for every backend.

#include <cstdint>

class QObject;

using MMRESULT = std::uint32_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using DWORD_PTR = std::uintptr_t;

// The window that receives the driver's messages: any QObject living on the
// GUI thread. Full buffers reach it as posted WimDataEvent's.
using HWND = QObject*;

class WaveInStream;
using HWAVEIN = WaveInStream*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
// Codes from this value on carry a backend's own failure text (for PortAudio,
// the text of the PortAudio error); waveInGetErrorText asks the backend.
constexpr MMRESULT WAVERR_HOSTERROR_BASE = 0x1000;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD CALLBACK_WINDOW = 0x00010000u;
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr UINT MM_WIM_DATA = 0x3C0;
constexpr UINT MAXERRORLENGTH = 256;

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};

UINT waveInGetNumDevs();
MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, HWND dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInReset(HWAVEIN hwi);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInClose(HWAVEIN hwi);
MMRESULT waveInGetErrorText(MMRESULT mmrError, char* pszText, UINT cchText);
