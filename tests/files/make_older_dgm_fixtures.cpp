// Writes the diagram files of older versions that the tests read, byte by
// byte from the layout tables of those versions (offsets and constants), so
// that the readers are checked against the layouts and not against the
// program's own writers. Run it with the folder to write into:
//   make_older_dgm_fixtures tests/data/olderdgm
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// A block of fixed size, zero-filled, with little-endian fields put at offsets.
struct Block {
  std::string b;
  explicit Block(size_t n) : b(n, '\0') {}
  void u8(size_t at, unsigned v) { b.at(at) = char(v & 0xFF); }
  void u16(size_t at, unsigned v) {
    u8(at, v);
    u8(at + 1, v >> 8);
  }
  void u32(size_t at, uint32_t v) {
    u16(at, v & 0xFFFF);
    u16(at + 2, v >> 16);
  }
  void f32(size_t at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u32(at, u);
  }
  void f64(size_t at, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    u32(at, uint32_t(u));
    u32(at + 4, uint32_t(u >> 32));
  }
  // A short string: length byte, then the characters.
  void str(size_t at, const std::string& s) {
    u8(at, unsigned(s.size()));
    b.replace(at + 1, s.size(), s);
  }
};

std::string Header(int version) {
  std::string h = "\x01\x0aQLARDgm0";
  h += char('0' + version / 10);
  h += char('0' + version % 10);
  return h;
}

std::string U16(unsigned v) {
  Block b(2);
  b.u16(0, v);
  return b.b;
}
std::string U32(uint32_t v) {
  Block b(4);
  b.u32(0, v);
  return b.b;
}

// ---------------------------------------------------------------- versions 11 to 13

// Diagram d (1-based) of a version 11-13 file: placement, diagram block,
// (12, 13) annotations, settings, intersections with (12, 13) measurements.
std::string DiagramV11(int version, int d, int intersections, bool annotation) {
  std::string out;
  Block placement(20);
  placement.u32(0, uint32_t(10 * d));
  placement.u32(4, 20);
  placement.u32(8, 600);
  placement.u32(12, 400);
  out += placement.b;

  Block view(version == 11 ? 196 : 212);
  view.u8(0, 0);  // time-space
  const char* names[4] = {"Arial", "Arial", "Arial", "Courier New"};
  const int sizes[4] = {11, 11, 9, 7};
  for (int i = 0; i < 4; ++i) {
    view.str(4 + 40 * size_t(i), names[i]);
    view.u32(4 + 40 * size_t(i) + 32, uint32_t(sizes[i]));
  }
  view.u8(164, 1);             // centre on page
  view.f32(168, 6.5f);         // height
  view.f32(172, 9.0f);         // width
  view.f32(176, 1.0f);         // top margin
  view.f32(180, 1.0f);         // left margin
  view.f32(184, 100.0f);       // vertical scale
  view.f32(188, 300.0f + 100.0f * float(d));  // horizontal scale
  view.u8(192, 0);             // vertical scale locked
  view.u8(193, 0);             // horizontal scale locked
  out += view.b;

  if (version >= 12) {
    out += U16(annotation ? 1 : 0);
    if (annotation) {
      Block record(36);
      record.f32(0, 100.0f);
      record.f32(4, 20.0f);
      record.u32(8, 1440);
      record.u32(12, 720);
      record.u8(16, 1);
      out += record.b;
      const std::string rtf = "{\\rtf1 old note}";
      out += U32(uint32_t(rtf.size())) + rtf;
    }
  }

  Block settings(version == 11 ? 144 : 160);
  settings.str(0, "Main Street " + std::to_string(d));
  settings.str(61, "old notes");
  settings.u8(122, d % 2 ? 4 : 5);  // forward orientation
  settings.u8(124, 2);              // two-way
  settings.f32(128, 25.0f);
  settings.f32(132, 0.35f);
  settings.f32(136, 999.9f);
  for (int k = 0; k < 4; ++k) settings.u8(140 + size_t(k), 1);
  if (version >= 12) settings.u16(149, 10);
  out += settings.b;

  out += U16(unsigned(intersections));
  for (int i = 1; i <= intersections; ++i) {
    Block x(version == 11 ? 1388 : 1408);
    x.str(0, "Cross " + std::to_string(d) + "-" + std::to_string(i));
    x.f32(124, 500.0f + 100.0f * float(i));  // distance
    x.f32(136, float(10 * i + d));           // offset
    x.u32(140, uint32_t(100 * d + i));       // ID
    for (int s = 0; s < 3; ++s) {
      x.u16(144 + 4 * size_t(s), unsigned(d));
      x.u16(146 + 4 * size_t(s), unsigned(i));
    }
    for (int a = 0; a < 4; ++a) {
      const size_t at = 156 + 284 * size_t(a);
      x.f32(at + 4, a == 3 ? 45.0f : 40.0f);       // through split
      x.f32(at + 4 + 12, 4.0f);                     // yellow
      x.u8(at + 4 + 29, unsigned(2 * a + 2));       // through phase number
      x.f32(at + 132, 30.0f + float(a == 2 ? 2 : 0));  // design speed
      for (int k = 0; k < 3; ++k) {
        const size_t g = at + 136 + 48 * size_t(k);
        x.u16(g + 0, 300u + unsigned(k));  // volume
        x.u16(g + 4, 1900);                // ideal saturation flow
        x.u16(g + 6, k == 0 ? 2 : 0);      // lanes
        x.f32(g + 12, 1.0f);               // volume factor
        x.f32(g + 16, 0.92f);              // peak-hour factor
        x.f32(g + 20, 12.0f);              // lane width
      }
    }
    for (int dir = 0; dir < 2; ++dir) {
      const size_t at = 1292 + 48 * size_t(dir);
      x.f32(at, 5.0f);
      x.f32(at + 4, 20.0f);
    }
    out += x.b;
    if (version >= 12) {
      out += U16(i == 1 ? 1 : 0);
      if (i == 1) {
        Block m(56);
        m.str(0, "fix");
        m.f64(32, 0.7);
        m.f64(40, -1.5);
        m.f64(48, 210.0);
        out += m.b;
      }
    }
  }
  return out;
}

std::string FileV11(int version, int diagrams) {
  std::string out = Header(version);
  Block network(version == 11 ? 12 : 28);
  network.u32(0, 2);         // selected diagram
  network.f32(4, 90.0f);     // cycle length
  out += network.b;
  if (version >= 12) {
    Block plan(36);
    plan.u8(10, 4);
    plan.f32(20, 60.0f);
    plan.f32(24, 120.0f);
    plan.u8(28, 1);
    out += plan.b;
    out += U32(0);  // no trip logs
  }
  for (int d = 1; d <= diagrams; ++d) out += DiagramV11(version, d, 1 + d, d == 1);
  return out;
}

// ---------------------------------------------------------------- version 10

constexpr float Unset = 2.0e33f;

// A version-10 header: Elm Street, eastbound, cycle 80 s, zoom index 2,
// lost times 2.5 and 1.5, end bands 12 %/25 s and 20 %/22 s.
std::string HeaderV10() {
  Block h(288);
  h.u8(0, 1);
  h.b.replace(1, 11, "\x0aQLARDgm010");
  h.f32(12, 80.0f);
  const int sizes[3] = {11, 11, 9};
  for (int i = 0; i < 3; ++i) {
    h.str(20 + 35 * size_t(i), "Arial");
    h.u16(20 + 35 * size_t(i) + 32, unsigned(sizes[i]));
  }
  h.u8(125, 1);
  h.f32(126, 6.5f);
  h.f32(130, 9.0f);
  h.f32(134, 1.0f);
  h.f32(138, 1.0f);
  h.f32(142, 100.0f);
  h.f32(146, 400.0f);
  h.u8(152, 2);
  h.str(153, "Elm Street");
  h.u8(214, 6);
  h.f32(216, 25.0f);
  h.f32(220, 2.5f);
  h.f32(224, 1.5f);
  h.f32(228, 0.35f);
  h.f32(232, 999.9f);
  h.f32(236, 12.0f);
  h.f32(240, 20.0f);
  h.f32(252, 35.0f);
  h.f32(256, 35.0f);
  h.f32(268, 25.0f);
  h.f32(272, 22.0f);
  h.u8(284, 1);
  h.u8(285, 1);
  return h.b;
}

// Intersection i (1-based) of a version-10 diagram; `reference` its offset
// reference point.
std::string IntersectionV10(int i, int reference) {
  Block x(288);
  x.str(1, "Oak " + std::to_string(i));
  x.u8(62, unsigned(reference));
  x.f32(64, i == 1 ? 0.0f : 600.0f);
  x.f32(68, 100.0f * float(i));
  x.f32(76, 10.0f * float(i));
  x.u8(80, 1);
  x.u8(81, unsigned(i));
  x.u8(82, 1);
  x.u8(83, unsigned(i));
  x.u8(84, 1);  // approach 0 leads its left turn
  for (int a = 0; a < 4; ++a) {
    x.f32(92 + 12 * size_t(a), a < 2 ? 40.0f : 30.0f);
    x.f32(96 + 12 * size_t(a), a == 0 ? 10.0f : 0.0f);
    x.f32(160 + 4 * size_t(a), 20.0f);
    x.f32(176 + 4 * size_t(a), 35.0f);
    x.u16(196 + 6 * size_t(a), 500);
    x.u16(198 + 6 * size_t(a), a == 0 ? 50 : 0);
    x.u16(200 + 6 * size_t(a), 100);
    for (int g = 0; g < 3; ++g) x.u16(220 + 6 * size_t(a) + 2 * size_t(g), 1900);
    x.u16(252 + 6 * size_t(a), 2);
    x.u16(254 + 6 * size_t(a), a == 0 ? 1 : 0);
    x.u8(276 + size_t(a), 4);  // right lanes shared
  }
  x.u8(283, 1);  // approach 1's through split held
  return x.b;
}

// ---------------------------------------------------------------- version 9

// A version-9 header (260 bytes): the fields at their version-9 places.
std::string HeaderV9(bool bandsStop) {
  Block h(260);
  h.u8(0, 1);
  h.b.replace(1, 11, "\x0aQLARDgm009");
  h.f32(12, 80.0f);
  h.u8(19, bandsStop ? 0 : 1);
  h.u8(20, 1);
  for (int i = 0; i < 3; ++i) h.u8(22 + 3 * size_t(i), 10);
  h.f32(31, 6.5f);   // version-10 126: height
  h.f32(35, 9.0f);
  h.f32(39, 1.0f);
  h.f32(43, 1.0f);
  h.f32(47, 100.0f);
  h.f32(51, 300.0f);
  h.str(57, "Birch Road");
  h.u8(118, 4);
  h.f32(120, 25.0f);
  h.f32(124, 3.0f);
  h.f32(128, 2.0f);
  h.f32(156, 30.0f);
  h.f32(160, 30.0f);
  return h.b;
}

// A version-9 intersection: through capacity `capacity` and volume 800 on
// every approach, no turn volumes, L = 0.
std::string IntersectionV9(int i, unsigned capacity, unsigned leftVolume) {
  Block x(260);
  x.str(1, "Pine " + std::to_string(i));
  x.f32(64, i == 1 ? 0.0f : 500.0f);
  for (int a = 0; a < 4; ++a) {
    x.f32(84 + 12 * size_t(a), 45.0f);                 // through split
    x.u16(188 + 6 * size_t(a), 800);                   // through volume
    x.u16(190 + 6 * size_t(a), leftVolume);            // left volume
    x.u16(212 + 6 * size_t(a), capacity);              // through capacity
    x.u16(214 + 6 * size_t(a), 1600);                  // left capacity
  }
  return x.b;
}

// ---------------------------------------------------------------- versions 0 to 8

std::string Signature(int version) {
  std::string s = Header(version);
  return std::string(1, '\x01') + s.substr(1);
}

// Versions 0 to 4 (236 bytes): name at 12, diagram type at 73, vertical
// and horizontal scale at 77 and 81, cycle at 85; the second intersection
// measured at reference point 4.
std::string FileV4(int version) {
  Block h(236);
  h.b.replace(0, 12, Signature(version));
  h.str(12, "Ash");
  h.f32(77, 100.0f);
  h.f32(81, 300.0f);
  h.f32(85, 80.0f);
  std::string out = h.b;
  for (int i = 1; i <= 2; ++i) {
    Block x(236);
    x.str(1, "X" + std::to_string(i));
    x.u8(62, i == 2 ? 4 : 0);
    x.f32(64, i == 1 ? 0.0f : 500.0f);
    for (int j = 0; j < 4; ++j) x.f32(76 + 8 * size_t(j), 45.0f);
    out += x.b;
  }
  return out;
}

// Versions 5 to 7 (257 bytes): a platoon-progression diagram whose second
// and third intersections share the offset of the one before.
std::string FileV7(int version) {
  Block h(257);
  h.b.replace(0, 12, Signature(version));
  h.u8(12, 1);
  h.str(50, "Cedar");
  h.u8(112, 4);
  h.f32(114, 90.0f);
  std::string out = h.b;
  for (int i = 1; i <= 3; ++i) {
    Block x(257);
    x.str(1, "S" + std::to_string(i));
    x.f32(64, i == 1 ? 0.0f : 400.0f);
    x.u8(72, i == 1 ? 0 : 1);
    out += x.b;
  }
  return out;
}

// Version 8 (260 bytes): an offset ring 1 -> 2 -> 3 -> 2 that never closes.
std::string FileV8() {
  Block h(260);
  h.b.replace(0, 12, Signature(8));
  h.f32(12, 80.0f);
  h.u8(19, 1);
  h.str(57, "Loop");
  std::string out = h.b;
  const int next[3] = {2, 3, 2};
  for (int i = 1; i <= 3; ++i) {
    Block x(260);
    x.str(1, "N");
    x.u8(72, 1);
    x.u8(73, unsigned(i));
    x.u8(74, 1);
    x.u8(75, unsigned(next[i - 1]));
    out += x.b;
  }
  return out;
}

bool Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::ofstream f(folder + "/" + name, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) std::cerr << "cannot write " << name << "\n";
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_older_dgm_fixtures FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  ok &= Write(folder, "v12-three-diagrams.Dgm", FileV11(12, 3));
  ok &= Write(folder, "v11-two-diagrams.Dgm", FileV11(11, 2));
  // Cut 700 bytes into the second intersection of the first diagram.
  const std::string v13 = FileV11(13, 1);
  const size_t second = 12 + 28 + 36 + 4 + 20 + 212 + 2 + 36 + 4 + 16 + 160 + 2 + 1408 + 2 + 56;
  ok &= Write(folder, "v13-truncated-in-intersection.Dgm", v13.substr(0, second + 700));
  ok &= Write(folder, "v13-one-diagram.Dgm", v13);
  // Version 10: one diagram of three intersections, the second measured at
  // reference point 4 (the end of the phase).
  ok &= Write(folder, "v10-reference-point-4.Dgm",
              HeaderV10() + IntersectionV10(1, 0) + IntersectionV10(2, 4) + IntersectionV10(3, 0));
  // Version 9: lanes derived from capacities, bands of the ends stopped.
  ok &= Write(folder, "v9-capacity-lanes.Dgm",
              HeaderV9(true) + IntersectionV9(1, 3400, 0) + IntersectionV9(2, 5100, 0) + IntersectionV9(3, 3400, 120));
  for (int v = 0; v <= 4; ++v) ok &= Write(folder, "v" + std::to_string(v) + "-two-intersections.Dgm", FileV4(v));
  for (int v = 5; v <= 7; ++v) ok &= Write(folder, "v" + std::to_string(v) + "-shared-offsets.Dgm", FileV7(v));
  ok &= Write(folder, "v8-open-offset-ring.Dgm", FileV8());
  // A version-10 file cut inside its second intersection record.
  ok &= Write(folder, "v10-truncated-in-record.Dgm", (HeaderV10() + IntersectionV10(1, 0) + IntersectionV10(2, 0)).substr(0, 288 * 2 + 100));
  return ok ? 0 : 1;
}
