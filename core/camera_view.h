// A printed code as a phone camera sees it: the code's picture warped by a
// slight rotation and tilt, integrated by the sensor's pixels, blurred by
// defocus and hand motion, lit unevenly with reduced contrast, noisy and
// JPEG-compressed. The scan forecast reads such views with the decoder;
// every view is a pure function of its inputs and seed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/rgba_image.h"

namespace lumora::core {

// Eight-bit luminance, rows from the top.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// A point in pixels.
struct PointF {
  double x = 0;
  double y = 0;
};

// The code as a picture: its luminance (0 dark .. 1 light) and where the
// code with its quiet zone lies in it (corners top-left, top-right,
// bottom-right, bottom-left), with its width in modules, quiet zone included.
class CodePicture {
 public:
  CodePicture(int width, int height, std::vector<float> luminance, std::array<PointF, 4> corners, int modules);

  // Luminance of an RGBA image composited over white paper (Rec. 601 weights).
  static std::vector<float> luminanceOf(const RgbaImage& image);

  int width() const { return levels_[0].width; }
  int height() const { return levels_[0].height; }
  const std::array<PointF, 4>& corners() const { return corners_; }
  int modules() const { return modules_; }

  // The level of the pyramid whose pixels are about `footprint` pixels of level 0 wide.
  size_t levelFor(double footprint) const;
  // The luminance around (x, y) of level 0 (pixel centres at whole numbers),
  // bilinear on `level`; points outside take the nearest edge.
  float sample(double x, double y, size_t level) const;

 private:
  struct Level {
    int width = 0;
    int height = 0;
    std::vector<float> values;
  };
  std::vector<Level> levels_;
  std::array<PointF, 4> corners_;
  int modules_;
};

// What the camera and the scanner app do to the picture. The defaults are
// the calibrated model of docs/decisions.md ("Scan forecast").
struct CameraConditions {
  double blurSigma = 1.1;          // defocus and lens, Gaussian, in frame pixels
  double motionMax = 2.0;          // hand motion: a line of up to this length, in frame pixels
  double rotationMaxDegrees = 6;   // in the image plane, either way
  double tiltMaxDegrees = 20;      // of the print against the sensor, about a random axis
  double distanceOverWidth = 6;    // camera distance in code widths (strength of the perspective)
  double blackLevel = 0.08;        // what ink reflects, on the scale of white paper (1)
  double whiteLevel = 0.85;        // paper as exposed
  double lightGradientMax = 0.25;  // uneven light across the frame, either way
  double noiseSigma = 0.02;        // sensor noise, plus the same again times the luminance
  int jpegQuality = 70;            // the frame's compression
};

// The view of `picture` with the code at `modulePixels` frame pixels per
// module, shot `seed` (rotation, tilt, motion, light and noise drawn from it).
GreyImage cameraView(const CodePicture& picture, double modulePixels, uint64_t seed,
                     const CameraConditions& conditions = {});

}  // namespace lumora::core
