// Makes the demo game's pictures from nothing but arithmetic, as BMP files into the folder
// given: the title and the scene's background (800 x 600), three characters with soft-edged
// masks, the message window and the two choice buttons (masks "<name>_.bmp" in 8 bits).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kW = 800, kH = 600;

struct Rgb {
  uint8_t r, g, b;
};

void Put16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, unsigned x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A BMP header for w x h at `bits` (24, or 8 with a grey palette), rows bottom-up.
std::vector<uint8_t> Header(int w, int h, int bits) {
  const unsigned stride = static_cast<unsigned>((w * bits / 8 + 3) / 4 * 4);
  const unsigned palette = bits == 8 ? 1024 : 0;
  std::vector<uint8_t> v{'B', 'M'};
  Put32(v, 54 + palette + stride * static_cast<unsigned>(h));
  Put32(v, 0);
  Put32(v, 54 + palette);
  Put32(v, 40);
  Put32(v, static_cast<unsigned>(w));
  Put32(v, static_cast<unsigned>(h));
  Put16(v, 1);
  Put16(v, static_cast<unsigned>(bits));
  Put32(v, 0);
  Put32(v, stride * static_cast<unsigned>(h));
  Put32(v, 2835);
  Put32(v, 2835);
  Put32(v, bits == 8 ? 256 : 0);
  Put32(v, 0);
  for (unsigned i = 0; i < palette / 4; ++i) {
    for (int k = 0; k < 3; ++k) v.push_back(static_cast<uint8_t>(i));
    v.push_back(0);
  }
  return v;
}

bool WriteRgbSized(const std::string& path, int w, int h, const std::function<Rgb(int, int)>& px) {
  std::vector<uint8_t> v = Header(w, h, 24);
  const int pad = (4 - (w * 3) % 4) % 4;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const Rgb c = px(x, y);
      v.push_back(c.b);
      v.push_back(c.g);
      v.push_back(c.r);
    }
    for (int p = 0; p < pad; ++p) v.push_back(0);
  }
  return WriteFile(path, v);
}

bool WriteRgb(const std::string& path, const std::function<Rgb(int, int)>& px) { return WriteRgbSized(path, kW, kH, px); }

// A mask: 0 shows the pixel, 255 hides it. Rows are padded to four bytes.
bool WriteMaskSized(const std::string& path, int w, int h, const std::function<uint8_t(int, int)>& px) {
  std::vector<uint8_t> v = Header(w, h, 8);
  const int pad = (4 - w % 4) % 4;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) v.push_back(px(x, y));
    for (int p = 0; p < pad; ++p) v.push_back(0);
  }
  return WriteFile(path, v);
}

uint8_t Mix(uint8_t a, uint8_t b, double t) { return static_cast<uint8_t>(a + (b - a) * t + 0.5); }

// A disc of radius r at (cx, cy) with a soft rim of `soft` pixels: how much of the pixel it covers.
double Disc(int x, int y, int cx, int cy, double r, double soft) {
  const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
  if (d <= r - soft) return 1.0;
  if (d >= r) return 0.0;
  return (r - d) / soft;
}

// The three characters (each 180 x 260): their colour and how opaque their bodies are.
constexpr int kCharW = 180, kCharH = 260;
struct Character {
  Rgb color;
  double opacity;
};
constexpr Character kCharacters[3] = {
    {{220, 70, 70}, 1.0},    // red, fully opaque
    {{70, 200, 90}, 0.5},    // green, half seen through
    {{80, 110, 230}, 0.75},  // blue
};

// A picture of w x h pixels with its mask.
bool WritePicture(const std::string& base, int w, int h, const std::function<Rgb(int, int)>& px,
                  const std::function<uint8_t(int, int)>& mask) {
  return WriteRgbSized(base + ".bmp", w, h, px) && WriteMaskSized(base + "_.bmp", w, h, mask);
}

bool WriteCharacter(const std::string& dir, int i) {
  const Character& c = kCharacters[i];
  const int cx = kCharW / 2, head_y = 60, body_y = 170;
  // The body is one colour with a lighter face; the mask gives the soft outline.
  return WritePicture(
      dir + "/chara" + std::to_string(i + 1), kCharW, kCharH,
      [&](int x, int y) {
        const double face = Disc(x, y, cx, head_y, 30, 4);
        return Rgb{Mix(c.color.r, 255, face * 0.6), Mix(c.color.g, 255, face * 0.6), Mix(c.color.b, 255, face * 0.6)};
      },
      [&](int x, int y) {
        const double cover = std::max(Disc(x, y, cx, head_y, 45, 6), Disc(x, y, cx, body_y, 80, 8));
        return static_cast<uint8_t>(255 - static_cast<int>(cover * c.opacity * 255 + 0.5));
      });
}

bool InRect(int x, int y, int rx, int ry, int rw, int rh) { return x >= rx && x < rx + rw && y >= ry && y < ry + rh; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_images FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  // The title: a night-blue gradient with a pale moon.
  ok &= WriteRgb(dir + "/title.bmp", [](int x, int y) {
    const double t = static_cast<double>(y) / kH;
    const double moon = Disc(x, y, 620, 150, 70, 3);
    return Rgb{Mix(Mix(20, 60, t), 245, moon), Mix(Mix(24, 40, t), 240, moon), Mix(Mix(70, 110, t), 210, moon)};
  });
  // The scene: sky over a green hill.
  ok &= WriteRgb(dir + "/bg.bmp", [](int x, int y) {
    const double hill = 430 + 40 * std::sin(x / 120.0);
    if (y > hill) return Rgb{Mix(90, 40, (y - hill) / kH), Mix(160, 110, (y - hill) / kH), 70};
    const double t = static_cast<double>(y) / kH;
    return Rgb{Mix(120, 200, t), Mix(170, 220, t), Mix(235, 240, t)};
  });
  for (int i = 0; i < 3; ++i) ok &= WriteCharacter(dir, i);
  // The message window (720 x 160): dark blue, a quarter seen through, with a light frame.
  constexpr int kWinW = 720, kWinH = 160;
  ok &= WritePicture(
      dir + "/msgwin", kWinW, kWinH,
      [&](int x, int y) { return InRect(x, y, 3, 3, kWinW - 6, kWinH - 6) ? Rgb{16, 24, 64} : Rgb{230, 230, 240}; },
      [&](int x, int y) { return static_cast<uint8_t>(InRect(x, y, 3, 3, kWinW - 6, kWinH - 6) ? 64 : 0); });
  // The two choice buttons (300 x 60), opaque.
  constexpr int kButtonW = 300, kButtonH = 60;
  ok &= WritePicture(
      dir + "/choice1", kButtonW, kButtonH, [](int, int) { return Rgb{250, 220, 120}; }, [](int, int) { return uint8_t{0}; });
  ok &= WritePicture(
      dir + "/choice2", kButtonW, kButtonH, [](int, int) { return Rgb{150, 220, 250}; }, [](int, int) { return uint8_t{0}; });
  if (!ok) std::fprintf(stderr, "make_demo_images: cannot write the pictures into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
