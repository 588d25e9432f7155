// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Earlier measurements kept to be drawn under the newest, each in a colour
// of its own.

#include "common/Rgb.h"
#include "response/ResponseSettings.h"
#include "response/ResponseSpectrum.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

/// The newest measurement's colour: black, on the plot's white.
inline constexpr Rgb ResponseCurrentColor = rgb(0, 0, 0);

/// The overlays' colours: five of Okabe and Ito's palette for colour-blind
/// readers (orange, sky blue, bluish green, vermillion, reddish purple),
/// which stay apart for every kind of colour blindness on white.
inline constexpr std::array<Rgb, 5> ResponseOverlayColors = {rgb(0xE6, 0x9F, 0x00), rgb(0x56, 0xB4, 0xE9),
                                                             rgb(0x00, 0x9E, 0x73), rgb(0xD5, 0x5E, 0x00),
                                                             rgb(0xCC, 0x79, 0xA7)};

/// One measurement kept: its response, what it was measured with, a name
/// for the user, and the index of its colour (and line style) among
/// ResponseOverlayColors.
struct KeptResponse {
    ResponseSpectrum spectrum;
    ResponseSettings settings;
    std::string name;
    std::size_t color = 0;
};

/// Up to Most earlier measurements, newest first. Each keeps the colour it
/// was given for as long as it stays; a new one takes the first colour no
/// other has, and when there are already Most, the oldest goes first.
class ResponseOverlays
{
public:
    static constexpr std::size_t Most = ResponseOverlayColors.size();

    /// Keeps \a response (its color is assigned here) as the newest.
    void keep(KeptResponse response);
    /// Removes the overlay at \a index (0: the newest); nothing when out of range.
    void remove(std::size_t index);
    void clear() { m_kept.clear(); }

    const std::vector<KeptResponse>& all() const { return m_kept; }

private:
    std::vector<KeptResponse> m_kept;
};
