// The line the page mirrors for screen readers: the lyric line nearest the word cursor, or the
// line marker while no cursor shows, and nothing before either shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/aloud/sung_line.h"

namespace lirik::web {
namespace {

FrameDrawing sheet_with(std::vector<DrawOp> pointers) {
    FrameDrawing d;
    for (int r = 0; r < 3; ++r) {
        TextOp line;
        line.text = "line " + std::to_string(r + 1);
        line.y = 86 + 80 * r;
        d.ops.push_back({line, "lyric_sheet"});
    }
    // The readout, drawn by another kind close to the second line.
    TextOp readout;
    readout.text = "Waktu = 0:12";
    readout.y = 170;
    d.ops.push_back({readout, "object74"});
    for (DrawOp& op : pointers)
        d.ops.push_back(std::move(op));
    return d;
}

TEST(SungLine, follows_the_cursor_then_the_marker_and_is_empty_before_either) {
    const DrawOp cursor{ImageOp{"sprite2", 0, 300, 168}, "object100"};
    const DrawOp marker{ImageOp{"sprite1", 0, 0, 236}, "object99"};
    struct Case {
        const char* what;
        std::vector<DrawOp> pointers;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no pointer yet", {}, ""},
        {"the cursor alone", {cursor}, "line 2"},
        {"the marker alone", {marker}, "line 3"},
        {"both: the cursor is on the word sung", {marker, cursor}, "line 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sung_line(sheet_with(c.pointers)), c.line) << c.what;
    EXPECT_EQ(sung_line(FrameDrawing{}), "") << "a screen without a sheet";
}

}  // namespace
}  // namespace lirik::web
