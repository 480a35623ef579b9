// The camera: random jolts that always come back to where they began, dropped requests
// while one runs, and the pose moves with their per-angle interpolation and late zoom.
#include "Assets/Scripts/Lights/CameraShake.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

namespace {
testing::AssertionResult Near(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f) {
  if ((actual - expected).Length() <= tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                     << ") is not (" << expected.x << ", " << expected.y << ", "
                                     << expected.z << ")";
}
}  // namespace

class Shake : public test::SceneFixture {
 protected:
  void SetUp() override {
    object = Object("Camera");
    object->transform().SetLocalPosition(home);
    camera = Add<Camera>(object);
    camera->SetOrthographicSize(10);
    shake = Add<CameraShake>(object);
    Frames(1);
  }
  void TearDown() override { CameraShake::instance.reset(); }
  Vec3 Position() const { return object->transform().position(); }

  const Vec3 home{0, 5, -10};
  GameObject* object = nullptr;
  Camera* camera = nullptr;
  CameraShake* shake = nullptr;
};

TEST_F(Shake, CreationPublishesTheInstanceAndFirstShowTakesThePosition) {
  EXPECT_EQ(CameraShake::instance.get(), shake);
  EXPECT_EQ(shake->originalPosition, home);
}

TEST_F(Shake, AJoltStaysInsideItsRadiusAndEndsExactlyWhereItBegan) {
  shake->Toshake(0.05f, 0.05f);
  EXPECT_TRUE(shake->isShaking);
  int offsetFrames = 0;
  while (shake->isShaking) {
    const float offset = (Position() - home).Length();
    EXPECT_LE(offset, 0.05f + 1e-5f);
    if (offset > 0) ++offsetFrames;
    Frames(1);
    ASSERT_LT(offsetFrames, 10);
  }
  EXPECT_EQ(offsetFrames, 3) << "the first offset is in the frame of the request";
  EXPECT_EQ(Position(), home);
}

TEST_F(Shake, ARequestDuringAShakeIsDropped) {
  shake->Toshake(0.1f, 4);
  Seconds(1);
  shake->Toshake(2, 0.05f);
  EXPECT_FLOAT_EQ(shake->shakeAmount, 0.1f);
  EXPECT_FLOAT_EQ(shake->shakeDuration, 4);
  Seconds(2.5);
  EXPECT_TRUE(shake->isShaking) << "the running shake keeps its own time";
  EXPECT_LE((Position() - home).Length(), 0.1f + 1e-5f);
  Seconds(1);
  EXPECT_FALSE(shake->isShaking);
  EXPECT_EQ(Position(), home);
}

TEST_F(Shake, AShakeOfNoDurationOffsetsNothing) {
  for (float duration : {0.f, -1.f}) {
    shake->Toshake(1, duration);
    EXPECT_FALSE(shake->isShaking);
    EXPECT_EQ(Position(), home);
  }
}

TEST_F(Shake, AMoveInterpolatesEachAngleAndZoomsOnTheFrameAfterArrival) {
  object->transform().SetLocalEulerAngles({0, 0, 350});
  const Vec3 target{2, 3, -10};
  shake->StartCoroutine(shake->MoveZoomAndRotateCamera(target, 4, {0, 0, 10}, 1));
  EXPECT_TRUE(Near(Position(), home + (target - home) * (1.f / 60)));
  Frames(29);  // half way
  EXPECT_TRUE(Near(Position(), home + (target - home) * 0.5f, 1e-3f));
  EXPECT_NEAR(object->transform().eulerAngles().z, 180, 0.1) << "350 to 10 turns the long way";
  Vec3 beforeZoom = Position();
  for (int frames = 0; camera->orthographicSize() == 10; ++frames) {
    ASSERT_LT(frames, 40) << "the size is not interpolated: it changes once, on arrival";
    beforeZoom = Position();
    Frames(1);
  }
  EXPECT_FLOAT_EQ(camera->orthographicSize(), 4);
  EXPECT_EQ(beforeZoom, target) << "the zoom comes the frame after the position arrived";
  EXPECT_NEAR(object->transform().eulerAngles().z, 10, 1e-3);
}

TEST_F(Shake, ThePoseMovesJumpWhenTheyTakeNoTime) {
  shake->Card1Pos = {1, 2, -5};
  shake->Card1size = 6;
  shake->Card1ro = {0, 0, 30};
  shake->Card1time = 0;
  shake->OriPos = home;
  shake->Orisize = 10;
  shake->Oriro = {};
  shake->Oritime = -1;
  // Both are wired in the scene, so they are reached by name.
  ASSERT_TRUE(CallOperation(*shake, "Card1Move", {}));
  EXPECT_EQ(Position(), shake->Card1Pos);
  EXPECT_FLOAT_EQ(camera->orthographicSize(), 6);
  EXPECT_NEAR(object->transform().eulerAngles().z, 30, 1e-3);
  ASSERT_TRUE(CallOperation(*shake, "OriMove", {}));
  EXPECT_EQ(Position(), home);
  EXPECT_FLOAT_EQ(camera->orthographicSize(), 10);
  EXPECT_TRUE(Near(object->transform().eulerAngles(), {}, 1e-3f));
}
