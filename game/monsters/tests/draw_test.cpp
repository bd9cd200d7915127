// What the player, shots, bullets, capsules and explosions draw, as atlas names and places.

#include <span>
#include <string>
#include <vector>

#include "game/monsters/tests/worldharness.h"
#include "game/tatlas/tatlas.h"

namespace worldtest {
namespace {

class Drawing : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    detail::atlasResetForTests();
    // One pixel per image is enough here. The 100 indices cover the highest sprite the tests
    // expect, 87.
    const uint32_t px = kWhite;
    for (uint32_t i = 0; i < 100; ++i) addAtlasImageIndexed("spr16x16_", i, std::span(&px, 1), 1, 1);
    for (uint32_t i = 0; i < 4; ++i) addAtlasImageIndexed("bullet_", i, std::span(&px, 1), 1, 1);
  }
  void TearDown() override {
    detail::atlasResetForTests();
    WorldTest::TearDown();
  }
  // The names drawn by one draw call of `e`.
  std::vector<std::string> drawn(BaseMovable &e) {
    // Clearing first leaves only this draw's calls in the record, which the tests also read
    // afterwards for positions.
    drawRec.reset();
    e.draw();
    std::vector<std::string> names;
    for (const DrawCall &c : drawRec.calls) names.push_back(c.name);
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(Drawing, PlayerSpritesByStateAndProtection) {
  struct Case {
    const char *what;
    int number, kind, age;
    bool invisible, transformed, shield;
    int transformTimer;
    Names names;
  };
  // A transform timer of 20 shows sprite 86 steadily, while at 5 it alternates with the plain
  // sprite by age. The dead and ending rows set the shield to show that it is not drawn in those
  // states. An invisible player looks the same for both numbers, sprite 18.
  const Case cases[] = {
      {"plain", 1, kind::Player, 0, false, false, false, 0, {"spr16x16_16"}},
      {"second frame", 1, kind::Player, 4, false, false, false, 0, {"spr16x16_17"}},
      {"shield", 1, kind::Player, 0, false, false, true, 0, {"spr16x16_16", "spr16x16_20"}},
      {"dead", 1, kind::PlayerDead, 0, false, false, true, 0, {}},
      {"transformed", 1, kind::Player, 5, false, true, false, 20, {"spr16x16_86"}},
      {"transform ending, shown", 1, kind::Player, 6, false, true, false, 5, {"spr16x16_86"}},
      {"transform ending, hidden", 1, kind::Player, 2, false, true, false, 5, {"spr16x16_16"}},
      {"invisible", 1, kind::Player, 0, true, false, false, 0, {"spr16x16_18"}},
      {"invisible blinking, light", 1, kind::PlayerBlinking, 1, true, false, false, 0, {"spr16x16_18"}},
      {"invisible blinking, dark", 1, kind::PlayerBlinking, 4, true, false, false, 0, {"spr16x16_17"}},
      {"respawn blink off", 1, kind::PlayerBlinking, 2, false, false, false, 0, {}},
      {"respawn blink on", 1, kind::PlayerBlinking, 3, false, false, false, 0, {"spr16x16_16"}},
      {"ending done", 1, kind::PlayerEndDone, 4, false, false, true, 0, {"spr16x16_16"}},
      {"player two", 2, kind::Player, 0, false, false, false, 0, {"spr16x16_87"}},
      {"player two invisible", 2, kind::Player, 0, true, false, false, 0, {"spr16x16_18"}},
  };
  for (const Case &c : cases) {
    // Built directly and not through create(), so each case starts from fresh fields without
    // placing a player in the world.
    ObjectPlayer p(c.number);
    p.kind = c.kind;
    p.age = static_cast<uint16_t>(c.age);
    p.invisible = c.invisible;
    p.transformed = c.transformed;
    p.transformTimer = c.transformTimer;
    p.shield = c.shield;
    EXPECT_EQ(drawn(p), c.names) << c.what;
  }
  ObjectPlayer p(1);
  drawn(p);
  ASSERT_EQ(drawRec.calls.size(), 1u);
  // startX() gives 214 - 48 * 1 = 166 for player 1, and 150 is kPlayerStartY.
  EXPECT_EQ(drawRec.calls[0].x, 166);
  EXPECT_EQ(drawRec.calls[0].y, 150);
}

TEST_F(Drawing, BulletsCapsulesAndExplosions) {
  ObjectBullet common(100, 50, 0, 0, kCommonBulletType, nullptr);
  EXPECT_EQ(drawn(common), Names{"bullet_0"});
  EXPECT_EQ(drawRec.calls[0].x, 100);
  EXPECT_EQ(drawRec.calls[0].y, 50);
  // The sprite index is type plus frame: 48 + 2 = 50.
  ObjectBullet bone(100, 50, 0, 0, 48, nullptr);
  bone.frame = 2;
  EXPECT_EQ(drawn(bone), Names{"spr16x16_50"});
  struct Edge {
    int x, y;  // in 1/16 pixel
    bool shown;
  };
  // The limits are strict, so the cases sit on both sides of them: y = -255 is drawn and -256, a
  // full 16 pixels above the screen, is not.
  for (const Edge &e : {Edge{0, -255, true}, Edge{0, -256, false}, Edge{-15, 0, true}, Edge{-16, 0, false},
                        Edge{4879, 3199, true}, Edge{4880, 0, false}, Edge{0, 3200, false}}) {
    ObjectBullet b(0, 0, 0, 0, kCommonBulletType, nullptr);
    // Set directly because the constructor takes whole pixels and could not reach values such as
    // -15.
    b.x = e.x;
    b.y = e.y;
    EXPECT_EQ(drawn(b).size(), e.shown ? 1u : 0u) << e.x << "," << e.y;
  }

  ObjectGun gun;
  gun.offer = 3;
  EXPECT_EQ(drawn(gun), (Names{"spr16x16_6", "spr16x16_66"})) << "weapon 2's shot as its icon";
  // The icon shows for ages 0 to 3 of every 8, so 4 is the first age without it.
  gun.age = 4;
  EXPECT_EQ(drawn(gun), Names{"spr16x16_6"}) << "the icon blinks";
  gun.age = 0;
  gun.offer = 0;
  EXPECT_EQ(drawn(gun), Names{"spr16x16_6"});
  ObjectPowerup pup;
  EXPECT_EQ(drawn(pup), (Names{"spr16x16_6", "spr16x16_32"}));

  ObjectFire fire(common);
  fire.frame = 1;
  EXPECT_EQ(drawn(fire), Names{"spr16x16_8"});
  // The style shifts the sprite index: with the same frame, 8 becomes 28.
  fire.style = 20;
  EXPECT_EQ(drawn(fire), Names{"spr16x16_28"});
}

}  // namespace
}  // namespace worldtest
