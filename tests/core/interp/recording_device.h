// RecordingDevice: a page device that logs every call as one line of text
// and keeps copies of what it was handed, for table-driven interpreter tests.
#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "interp/device/pdf_device.h"
#include "interp/pdf_page_interpreter.h"
#include "token_text.h"

namespace vostrel::test {

// Gives the shortest text that reads back as the same double, so 612.0 becomes 612 and 0.5 stays
// 0.5. That form needs at most 24 characters, which buf holds with room to spare.
inline std::string num(double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v + 0.0);  // -0 prints as 0
  return std::string(buf, r.ptr);
}

inline std::string matrix_text(const Matrix& m) {
  return num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f);
}

inline std::string rect_text(const Rect& r) {
  return num(r.x0) + " " + num(r.y0) + " " + num(r.x1) + " " + num(r.y1);
}

// Writes segments in path order with the letters of the PDF path operators. A move to (0,0), a
// line to (1.5,2) and a close give "m 0 0 l 1.5 2 h".
inline std::string path_text(std::span<const PathSegment> path) {
  std::string s;
  for (const PathSegment& p : path) {
    if (!s.empty()) s += " ";
    switch (p.kind) {
      case PathSegment::Kind::MoveTo: s += "m " + num(p.x) + " " + num(p.y); break;
      case PathSegment::Kind::LineTo: s += "l " + num(p.x) + " " + num(p.y); break;
      // The two control points come first and the end point last, in the operand order of the c
      // operator.
      case PathSegment::Kind::CurveTo:
        s += "c " + num(p.x1) + " " + num(p.y1) + " " + num(p.x2) + " " + num(p.y2) + " " + num(p.x) + " " +
             num(p.y);
        break;
      case PathSegment::Kind::ClosePath: s += "h"; break;
    }
  }
  return s;
}

// Declared ahead because dictionaries and values print each other recursively.
inline std::string stack_value_text(const PDFStackValue& v);

inline std::string stack_dict_text(const PDFStackDict& d) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : d) keys.push_back(k);
  // Sorting makes the text independent of the map's iteration order, so expected lines can be
  // written with keys in byte order.
  std::sort(keys.begin(), keys.end());
  std::string s = "{";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) s += " ";
    s += keys[i] + ":" + stack_value_text(d.at(keys[i]));
  }
  return s + "}";
}

inline std::string stack_value_text(const PDFStackValue& v) {
  switch (v.type()) {
    case PDFStackValue::Type::Int: return std::to_string(*v.int_if());
    // The suffix keeps a real 1 ("1r") apart from an integer 1 ("1"), which num() alone would
    // print alike.
    case PDFStackValue::Type::Real: return num(*v.real_if()) + "r";
    case PDFStackValue::Type::Bool: return *v.bool_if() ? "true" : "false";
    case PDFStackValue::Type::Name: return "/" + *v.name_if();
    case PDFStackValue::Type::String: return bytes_text(*v.string_if());
    case PDFStackValue::Type::Array: {
      std::string s = "[";
      bool first = true;
      for (const auto& e : *v.array_if()) {
        if (!first) s += " ";
        first = false;
        s += stack_value_text(e);
      }
      return s + "]";
    }
    case PDFStackValue::Type::Dict: return stack_dict_text(*v.dict_if());
  }
  return {};
}

// The log shows the order of calls, and the vectors keep what the text leaves out. Each paint_path
// adds one painted state, each render_string one shown state and each render_image one stream, so
// entry i belongs to the i-th line of that kind.
struct RecordingDevice : PDFDevice {
  std::vector<std::string> log;
  std::vector<PDFGraphicState> painted_states;
  std::vector<PDFTextState> shown_states;
  std::vector<PDFStream> images;
  // Moved into linematrix at every show, so tests see the write-back.
  double advance_per_item = 10.0;

  void set_ctm(const Matrix& m) { log.push_back("ctm " + matrix_text(m)); }
  void begin_page(uint32_t id, const Rect& box, const Matrix& m) {
    log.push_back("begin_page " + std::to_string(id) + " [" + rect_text(box) + "] " + matrix_text(m));
  }
  void end_page(uint32_t id) { log.push_back("end_page " + std::to_string(id)); }
  void begin_figure(std::string_view name, const Rect& bbox, const Matrix& m) {
    log.push_back("begin_figure " + std::string(name) + " [" + rect_text(bbox) + "] " + matrix_text(m));
  }
  void end_figure(std::string_view name) { log.push_back("end_figure " + std::string(name)); }
  void paint_path(const PDFGraphicState& gs, bool stroke, bool fill, bool evenodd,
                  std::span<const PathSegment> path) {
    // Fixed positions for stroke, fill and even-odd, with a dash for one that is off: an even-odd
    // fill without stroke logs "-FE".
    std::string flags = std::string(stroke ? "S" : "-") + (fill ? "F" : "-") + (evenodd ? "E" : "-");
    log.push_back("paint " + flags + " [" + path_text(path) + "]");
    painted_states.push_back(gs);
  }
  void render_image(std::string_view name, const PDFStream& stream) {
    log.push_back("image " + std::string(name));
    images.push_back(stream);
  }
  void render_string(PDFTextState& ts, std::span<const PDFTextSeqItem> seq, const PDFColorSpace& ncs,
                     const PDFGraphicState& gs) {
    std::string s = "show [";
    bool first = true;
    for (const auto& item : seq) {
      if (!first) s += " ";
      first = false;
      if (item.is_number()) {
        s += num(item.as_number());
      } else {
        auto b = item.as_bytes();
        s += bytes_text(Bytes(b.begin(), b.end()));
      }
    }
    s += "]";
    // Compares addresses, not values: the colour space passed in has to be the very object inside
    // gs, and an equal copy would mark the line too.
    if (&ncs != &gs.ncs) s += " ncs-mismatch";
    log.push_back(s);
    // Copied before the matrix moves, so the saved state holds the position at which this show
    // began.
    shown_states.push_back(ts);
    // Numbers count as items as well as strings, so a sequence of two strings with a number
    // between them moves the position by 30. Since ts is a reference, the next show starts from
    // there.
    ts.linematrix[0] += advance_per_item * static_cast<double>(seq.size());
  }
  void begin_tag(const PSLiteral& tag, const PDFStackDict* props) {
    // A null props prints nothing and an empty dictionary prints " {}", which lets expectations
    // tell BMC from a BDC whose properties came out empty.
    log.push_back("begin_tag " + tag.name() + (props ? " " + stack_dict_text(*props) : ""));
  }
  void end_tag() { log.push_back("end_tag"); }
};

// A page with the given content and resources and no document.
inline PDFPage make_page(const std::string& content, PDFDict resources = {}) {
  PDFPage page;
  page.pageid = 7;
  page.mediabox = PageBox{0, 0, 612, 792};
  // Empty content gives a page with no streams at all instead of one stream of zero bytes.
  if (!content.empty()) page.contents.push_back(Bytes(content.begin(), content.end()));
  page.resources = std::move(resources);
  return page;
}

// The device calls between the page's set_ctm and end_page.
inline std::vector<std::string> body_of(const std::vector<std::string>& log) {
  // Two lines are cut from the front and one from the back, so a log of exactly three gives an
  // empty body. With fewer, the two iterators would cross.
  if (log.size() < 3) return {};
  return std::vector<std::string>(log.begin() + 2, log.end() - 1);
}

// Runs one page without a document; the interpreter stays available.
struct PageRun {
  // rsrc and dev have to stay declared before interp, which is constructed from them; members are
  // initialized in declaration order.
  PDFResourceManager rsrc;
  RecordingDevice dev;
  PDFPageInterpreter<RecordingDevice> interp{rsrc, dev};

  explicit PageRun(const std::string& content, PDFDict resources = {}, const PDFDocument* doc = nullptr) {
    interp.set_debug_xobj(false);
    // The page is a temporary that ends with this statement, so tests read results from dev and
    // interp. With doc left null, references in the resources cannot be followed.
    interp.process_page(make_page(content, std::move(resources)), doc);
  }
  std::vector<std::string> body() const { return body_of(dev.log); }
};

}  // namespace vostrel::test
