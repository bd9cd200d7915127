// Reading the context's version and extensions, and the message that names what is missing.

#include <gtest/gtest.h>

#include <array>

#include "qz/cmdcon/gl/glcaps.h"

namespace {

// A version is digits, a dot and digits at the very start; the rest is ignored. The minor number
// is read whole, so "3.30" gives 30, not 3.
TEST(GLCaps, VersionStrings) {
  struct Case {
    const char *text;
    bool ok;
    int major, minor;
  };
  const Case cases[] = {
      {"4.5 (Compatibility Profile) Mesa 22.3.6", true, 4, 5},
      {"2.1 Mesa 10.0", true, 2, 1},
      {"1.1.0", true, 1, 1},
      {"3.30 NVIDIA", true, 3, 30},
      {"OpenGL ES 3.2", false, 0, 0},
      {"", false, 0, 0},
      {"4", false, 0, 0},
      {"4.", false, 0, 0},
      {"99999999999999.1", true, 100000, 1},  // absurd digits do not overflow
  };
  for (const Case &c : cases) {
    int major = 0, minor = 0;
    EXPECT_EQ(qz::parseGLVersion(c.text, major, minor), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(major, c.major) << c.text;
      EXPECT_EQ(minor, c.minor) << c.text;
    }
  }
}

// A plain substring search would find GL_ARB_framebuffer_object inside the longer name at the end
// of the list, and would accept the empty name too.
TEST(GLCaps, ExtensionListMatchesWholeNamesOnly) {
  const char *list = "GL_ARB_imaging GL_EXT_bgra GL_ARB_framebuffer_object_extra";
  EXPECT_TRUE(qz::extensionListHas(list, "GL_ARB_imaging"));
  EXPECT_TRUE(qz::extensionListHas(list, "GL_EXT_bgra"));
  EXPECT_FALSE(qz::extensionListHas(list, "GL_ARB_framebuffer_object"));
  EXPECT_FALSE(qz::extensionListHas(list, "GL_EXT"));
  EXPECT_FALSE(qz::extensionListHas(list, ""));
  EXPECT_FALSE(qz::extensionListHas("", "GL_EXT_bgra"));
}

// Builds capabilities without a context. The flags are derived last, since they depend on the
// version and extension list filled in above.
qz::GLCaps capsOf(int major, int minor, const char *ext) {
  qz::GLCaps c;
  c.major = major;
  c.minor = minor;
  c.version = std::to_string(major) + "." + std::to_string(minor) + " Test";
  c.renderer = "testrast";
  c.extensions = ext;
  qz::glcapsDeriveFlags(c);
  return c;
}

TEST(GLCaps, OptionalFeaturesFollowVersionAndExtensions) {
  qz::GLCaps old = capsOf(1, 1, "");
  EXPECT_FALSE(old.bgra);
  EXPECT_FALSE(old.shaders);
  EXPECT_FALSE(old.framebuffers);
  EXPECT_FALSE(old.imaging);
  // The version is still 1.1, so these three flags can come only from the extension names; none of
  // the names brings shaders.
  qz::GLCaps ext = capsOf(1, 1, "GL_EXT_bgra GL_ARB_framebuffer_object GL_ARB_imaging");
  EXPECT_TRUE(ext.bgra);
  EXPECT_TRUE(ext.framebuffers);
  EXPECT_TRUE(ext.imaging);
  EXPECT_FALSE(ext.shaders);
  qz::GLCaps modern = capsOf(4, 5, "");
  EXPECT_TRUE(modern.bgra && modern.shaders && modern.framebuffers && modern.pixelBuffers);
  EXPECT_FALSE(modern.imaging);  // the colour matrix exists only with ARB_imaging
}

TEST(GLCaps, MissingRequirementsAreNamed) {
  const std::array<qz::GLRequirement, 2> needs = {{
      {1, 2, "GL_EXT_bgra", "BGRA uploads"},
      {4, 5, "GL_ARB_direct_state_access", "atlas uploads"},
  }};
  EXPECT_EQ(qz::glcapsMissing(capsOf(4, 6, ""), needs), "");
  // Each need is met by version or by extension, separately: 2.1 covers the 1.2 need, and the
  // extension stands in for 4.5.
  EXPECT_EQ(qz::glcapsMissing(capsOf(2, 1, "GL_ARB_direct_state_access"), needs), "");
  // Both needs fail here, and one message has to name both of them along with the context found.
  std::string msg = qz::glcapsMissing(capsOf(1, 1, ""), needs);
  EXPECT_NE(msg.find("OpenGL 1.2 or GL_EXT_bgra is needed for BGRA uploads"), std::string::npos) << msg;
  EXPECT_NE(msg.find("OpenGL 4.5 or GL_ARB_direct_state_access is needed for atlas uploads"), std::string::npos)
      << msg;
  EXPECT_NE(msg.find("this context has OpenGL 1.1 Test on testrast"), std::string::npos) << msg;

  qz::GLCaps core = capsOf(4, 5, "");
  // The version meets both needs, so the core profile alone causes this message.
  core.coreProfile = true;
  EXPECT_NE(qz::glcapsMissing(core, needs).find("compatibility profile"), std::string::npos);
}

}  // namespace
