// The SVG writer: number and text formatting, tick steps, a document with
// every kind of element read back by the XML checker, and the writing of a
// document; and the checker itself refusing what is not well-formed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "svg_writer.h"
#include "xml_check.h"

namespace {

TEST(SvgFormat, CoordinatesHaveTwoFixedDecimals) {
  // Besides plain rounding, the table pins two edge cases: 599.999 carries into the whole part and
  // gives 600.00, and -1e-9 rounds to zero and must lose its sign, where plain printf formatting
  // would give "-0.00".
  const struct {
    double v;
    const char* text;
  } cases[] = {{0, "0.00"},         {1.5, "1.50"},      {-2.25, "-2.25"},
               {3.14159, "3.14"},   {2.71828, "2.72"},  {-1e-9, "0.00"},
               {1e-9, "0.00"},      {599.999, "600.00"}, {123456.7, "123456.70"}};
  for (const auto& c : cases) EXPECT_EQ(svg::coord(c.v), c.text) << c.v;
}

TEST(SvgFormat, TextIsEscapedAndAlwaysValidUtf8) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // Each byte that belongs to no acceptable character becomes its own U+FFFD, so the two-byte
  // overlong form gives two and the three-byte surrogate three. Tab and newline pass unchanged,
  // but a carriage return is replaced like the other control characters.
  const struct {
    std::string in, out;
  } cases[] = {
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"tab\tand\nline", "tab\tand\nline"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x01x\x1F\r", r + "x" + r + r},
      {"\xFF", r},
      {"end\xC3", "end" + r},           // cut short
      {"\xC0\xAF", r + r},              // overlong
      {"\xED\xA0\x80", r + r + r},      // surrogate
      {"\xEF\xBF\xBE", r + r + r},      // U+FFFE, no XML character
  };
  for (const auto& c : cases) {
    std::string out;
    svg::append_escaped(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(SvgFormat, ShortenMiddleCountsCharacters) {
  EXPECT_EQ(svg::shorten_middle("abcdefghij", 10), "abcdefghij");
  // The limit includes the three dots: 7 leaves four characters, two for each end.
  EXPECT_EQ(svg::shorten_middle("abcdefghij", 7), "ab...ij");
  // With 8, five characters remain, and the odd one goes to the head.
  EXPECT_EQ(svg::shorten_middle("abcdefghij", 8), "abc...ij");
  // Two-byte characters are never cut.
  EXPECT_EQ(svg::shorten_middle("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5),
            "\xC3\xA9...\xC3\xA9");
}

TEST(SvgTicks, StepsOfOneTwoOrFiveTimesAPowerOfTen) {
  // The expected step is the smallest of the 1, 2, 5 series that covers top within max_steps and
  // is not below min_step. For 7 in at most 6 steps, 1 would need seven, so 2 is taken with four
  // steps. For 2.5, a step of 0.5 would fit in five, but min_step 1 forces 1 and three steps.
  const struct {
    double top;
    int max_steps;
    double min_step;
    double step;
    int steps;
  } cases[] = {
      {0.105, 6, 0, 0.02, 6}, {1, 5, 0, 0.2, 5},  {1, 6, 0, 0.2, 5},
      {7, 6, 1, 2, 4},        {3, 6, 1, 1, 3},    {2.5, 6, 1, 1, 3},
      {1e6, 6, 0, 2e5, 5},    {0.3, 6, 0, 0.05, 6}, {31, 6, 1, 10, 4},
  };
  for (const auto& c : cases) {
    const svg::LinearTicks t = svg::linear_ticks(c.top, c.max_steps, c.min_step);
    EXPECT_DOUBLE_EQ(t.step, c.step) << c.top;
    EXPECT_EQ(t.steps, c.steps) << c.top;
    EXPECT_DOUBLE_EQ(t.end, t.steps * t.step);
    // The axis may run past the top value but never stop short of it: 0.105 with step 0.02 takes
    // six steps and ends at 0.12.
    EXPECT_GE(t.end, c.top);
  }
}

TEST(SvgDocument, EveryElementReadsBackAsWritten) {
  svg::Document doc(300, 200);
  const svg::Frame f{40, 20, 200, 100};
  const svg::Scale xs{0, 10, f.left, f.right()};
  // The pixel range starts at the bottom because SVG's y grows downwards: 0 maps to 120 and 4 to
  // 20, so larger values sit higher.
  const svg::Scale ys{0, 4, f.bottom(), f.top};
  doc.frame(f);
  doc.x_ticks(f, xs, {0, 5, 10}, {"0", "5", "10"});
  doc.y_ticks(f, ys, {0, 2, 4}, {"0", "2", "4"});
  // 4.125 is exact in binary, so it is a true tie between 4.12 and 4.13 and really exercises the
  // tie rule.
  doc.line(1, 2, 3, 4.125, {"#ff0000", 2, "6,4"}, "mark");
  doc.polyline({1, 2, 3, 4}, {"#0000ff", 1, nullptr}, "curve");
  doc.rect(5, 6, 7, 8, "#00ff00", nullptr, "box");
  svg::Font font;
  font.rotate = -90;
  // The text holds all five characters that XML escapes, so reading it back checks the writer's
  // escaping against the checker's decoding.
  doc.text(10, 20, "R&D <\"x\"> 'y'", font, "label");
  doc.legend(250, 20, {{svg::LegendEntry::kBox, {}, "#123456", "boxes: 3"},
                       {svg::LegendEntry::kLine, {"#654321", 1, nullptr}, "", "line"}});
  const std::string text = doc.finish();

  xmltest::Element root;
  std::string error;
  // Fatal on failure, since everything below reads from the parsed tree.
  ASSERT_TRUE(xmltest::parse(text, root, error)) << error << "\n" << text;
  EXPECT_EQ(root.name, "svg");
  EXPECT_EQ(*root.attr("viewBox"), "0 0 300 200");

  const auto marks = xmltest::by_class(root, "mark");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(*marks[0]->attr("y2"), "4.12");  // round half to even of 4.125
  EXPECT_EQ(*marks[0]->attr("stroke-dasharray"), "6,4");
  EXPECT_EQ(*xmltest::by_class(root, "curve")[0]->attr("points"), "1.00,2.00 3.00,4.00");
  const auto box = xmltest::by_class(root, "box");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0]->number("height"), 8);
  const auto label = xmltest::by_class(root, "label");
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0]->text, "R&D <\"x\"> 'y'");
  // The rotation names the text's own anchor as its centre; without one, SVG would turn it about
  // the origin and move it elsewhere.
  EXPECT_EQ(*label[0]->attr("transform"), "rotate(-90.00 10.00 20.00)");

  // Ticks sit where the scales put them.
  const auto xt = xmltest::by_class(root, "xtick");
  ASSERT_EQ(xt.size(), 3u);
  // 5 is halfway along 0 to 10, so it falls halfway between 40 and 240.
  EXPECT_EQ(xt[1]->number("x1"), 140);
  const auto yl = xmltest::by_class(root, "yticklabel");
  ASSERT_EQ(yl.size(), 3u);
  EXPECT_EQ(yl[2]->text, "4");
  // 2 is halfway along 0 to 4, so it falls halfway between 120 and 20.
  EXPECT_EQ(xmltest::by_class(root, "ytick")[1]->number("y1"), 70);
  const auto legend = xmltest::by_class(root, "legend");
  ASSERT_EQ(legend.size(), 2u);
  EXPECT_EQ(legend[0]->text, "boxes: 3");
  EXPECT_EQ(xmltest::by_class(root, "legendkey").size(), 2u);
}

// Dots as one path of zero-length round-capped strokes; a second panel's
// frame, ticks, labels and legend under its own prefix, apart from the
// first's.
TEST(SvgDocument, DotsAndPrefixedPanels) {
  svg::Document doc(300, 400);
  const svg::Frame top{40, 20, 200, 100}, bottom{40, 220, 200, 100};
  // One x scale serves both panels because their left edges and widths are equal; the y scale has
  // to be built from the bottom frame.
  const svg::Scale xs{0, 10, top.left, top.right()};
  doc.frame(top);
  doc.x_ticks(top, xs, {0, 10}, {"0", "10"});
  doc.frame(bottom, "sig");
  doc.x_ticks(bottom, xs, {0, 5, 10}, {"0", "5", "10"}, "sig");
  doc.y_ticks(bottom, {0, 1, bottom.bottom(), bottom.top}, {0, 1}, {"0", "1"}, "sig");
  doc.x_label(bottom, "support", "sig");
  doc.y_label(bottom, "level", "sig");
  doc.dots({{12, 34}, {-1, 400}}, "#e08214", 3.5, "spots");
  doc.legend(250, 220, {{svg::LegendEntry::kDot, {}, "#5e3c99", "dots: 2"}}, "sig");
  const std::string text = doc.finish();

  xmltest::Element root;
  std::string error;
  ASSERT_TRUE(xmltest::parse(text, root, error)) << error << "\n" << text;
  const auto spots = xmltest::by_class(root, "spots");
  ASSERT_EQ(spots.size(), 1u);
  EXPECT_EQ(spots[0]->name, "path");
  // Dot coordinates are written without the two fixed decimals used elsewhere, and a point left of
  // the page is kept, not dropped.
  EXPECT_EQ(*spots[0]->attr("d"), "M12 34h0M-1 400h0");
  EXPECT_EQ(*spots[0]->attr("stroke-linecap"), "round");
  EXPECT_EQ(*spots[0]->attr("stroke-width"), "3.50");
  EXPECT_EQ(*spots[0]->attr("fill"), "none");
  // Two frames were drawn, so finding one shows that the prefixed class does not also count as the
  // plain one.
  EXPECT_EQ(xmltest::by_class(root, "frame").size(), 1u);
  EXPECT_EQ(xmltest::by_class(root, "sigframe")[0]->number("y"), 220);
  // The panels get different numbers of ticks, so a mix-up between them would change these counts.
  EXPECT_EQ(xmltest::by_class(root, "xtick").size(), 2u);
  EXPECT_EQ(xmltest::by_class(root, "sigxtick").size(), 3u);
  EXPECT_EQ(xmltest::by_class(root, "sigyticklabel").size(), 2u);
  EXPECT_EQ(xmltest::by_class(root, "sigxlabel")[0]->text, "support");
  EXPECT_EQ(xmltest::by_class(root, "sigylabel")[0]->text, "level");
  EXPECT_EQ(xmltest::by_class(root, "siglegend")[0]->text, "dots: 2");
  const auto key = xmltest::by_class(root, "siglegendkey");
  ASSERT_EQ(key.size(), 1u);
  // The key's centre lies 9 right of and 11 below the legend's position of 250, 220.
  EXPECT_EQ(*key[0]->attr("d"), "M259 231h0");
  // A dot is a stroked path with no fill, so its colour has to be in the stroke.
  EXPECT_EQ(*key[0]->attr("stroke"), "#5e3c99");
  EXPECT_TRUE(xmltest::by_class(root, "legend").empty());
}

TEST(SvgFile, WritesAllTheBytesOrReportsTheFailure) {
  const std::string dir = testsupport::make_temp_dir();
  const std::string path = dir + "/a.svg";
  // More than one write's worth, so that the loop over partial writes runs.
  const std::string big = "<svg>" + testsupport::repeat("<g/>", 1 << 20) + "</svg>\n";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  // The caller opens and closes the descriptor; the result tells only whether the writing worked.
  EXPECT_TRUE(svg::write_document(fd, big));
  ::close(fd);
  EXPECT_EQ(testsupport::read_file(path), big);
  fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(svg::write_document(fd, "x"));  // not open for writing
  ::close(fd);
  // Opening this device succeeds and each write fails with ENOSPC, as on a full disk. Not every
  // system has it, hence the check on fd.
  fd = ::open("/dev/full", O_WRONLY);
  if (fd >= 0) {
    EXPECT_FALSE(svg::write_document(fd, "x"));
    ::close(fd);
  }
}

TEST(XmlCheck, RefusesWhatIsNotWellFormed) {
  // Each entry breaks one rule, among them a missing root, a second root, a repeated attribute, an
  // entity that XML does not predefine, a reference to a forbidden control character, and a double
  // hyphen inside a comment.
  const char* bad[] = {
      "",
      "<a>",
      "<a></b>",
      "<a x=1/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a x=\"<\"/>",
      "<a>&nbsp;</a>",
      "<a>& </a>",
      "<a>&#1;</a>",
      "<a/><b/>",
      "<a>\x01</a>",
      "<a>\xC3</a>",
      "<a x=\"1\"y=\"2\"/>",
      "<a><!-- a -- b --></a>",
  };
  for (const char* doc : bad) {
    xmltest::Element root;
    std::string error;
    EXPECT_FALSE(xmltest::parse(doc, root, error)) << doc;
  }
  xmltest::Element root;
  std::string error;
  // The accepting case guards against a checker that refuses everything. It also covers
  // single-quoted attributes and a comment before the root and a newline after it.
  ASSERT_TRUE(xmltest::parse("<?xml version=\"1.0\"?>\n<!-- c -->\n<a k='&lt;&#x41;&#66;'>"
                             "t<b class=\"z\"/>u</a>\n",
                             root, error))
      << error;
  // The hexadecimal reference 41 is A and the decimal 66 is B.
  EXPECT_EQ(*root.attr("k"), "<AB");
  // An element's text joins the pieces on either side of a child, here "t" and "u".
  EXPECT_EQ(root.text, "tu");
  EXPECT_EQ(xmltest::by_class(root, "z").size(), 1u);
}

}  // namespace
