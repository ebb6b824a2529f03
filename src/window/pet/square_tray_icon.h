#pragma once

// The menu-bar pet on desktops whose tray slots are square: the icon with the remaining time drawn
// large inside the square, its label and tooltip. Uses the pet's digit font and theme accents.

#include "framework/rgba_frame.h"
#include "framework/tray.h"
#include "timer/engine.h"
#include "window/pet/pet.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::window::pet {

// What the square icon shows of the remaining time: whole minutes, and in the last minute the seconds behind a
// colon (":54"), so that they cannot be read as minutes.
std::string square_icon_time_text(uint32_t remaining_seconds);

// The language of the tray's texts.
enum class TrayLanguage : uint8_t { En, Zh };

// The language setting as the tray speaks it: `system` follows the first preferred language.
TrayLanguage tray_language(settings::AppLanguage language, std::vector<std::string> const& preferred_languages);

// The tray's tooltip: the phase and the remaining time while the timer is not idle, else the product name.
std::string tray_tooltip(std::optional<timer::TimerSnapshot> const& snapshot, TrayLanguage language = TrayLanguage::En);

// The square icon of size x size device pixels: the pet (a square frame, scaled by nearest neighbour)
// filling the square, or, with a text, a smaller pet above the text's digits drawn as large as the
// square allows in the accent colour with a dark outline, readable on light and dark panels alike.
RgbaFrame square_tray_icon(RgbaFrame const& pet, std::optional<std::string_view> text, Rgba accent, uint32_t size);

// The tray look of one pet frame: the countdown as the label, the tooltip, and the square icon drawn
// on demand from the pet's 96 x 96 frame.
TrayLook menu_bar_tray_look(RgbaFrame pet, std::optional<timer::TimerSnapshot> const& snapshot,
    settings::PixelTheme theme, TrayLanguage language = TrayLanguage::En);
// The same with a frame shared with others.
TrayLook menu_bar_tray_look(std::shared_ptr<RgbaFrame const> pet, std::optional<timer::TimerSnapshot> const& snapshot,
    settings::PixelTheme theme, TrayLanguage language = TrayLanguage::En);

} // namespace tindrel::window::pet
