#include "app/QtPlatform.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(QtPlatformTest, AnXDisplayIsUsedUnlessTheUserChoseAPlatform)
{
    const struct
    {
        const char* chosen;
        const char* display;
        std::optional<std::string_view> required;
    } cases[] = {
        {nullptr, ":0", "xcb;wayland"},                                      // X or XWayland there: hotkeys need it
        {"", ":1", "xcb;wayland"},                                           // set but empty counts as unset
        {"wayland", ":0", std::nullopt},                                     // the user's choice stands
        {"offscreen", ":0", std::nullopt}, {nullptr, nullptr, std::nullopt}, // no X at all: Qt chooses
        {nullptr, "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korvix::requiredQtPlatform(c.chosen, c.display), c.required)
            << (c.chosen ? c.chosen : "(unset)") << " / " << (c.display ? c.display : "(unset)");
}

} // namespace
