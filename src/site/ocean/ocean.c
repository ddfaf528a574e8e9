/*
 * The ocean of the expertise page: a WebAssembly module, built without any C library, that
 * draws an animated sea under a sky into an RGBA frame buffer in its own linear memory.
 *
 * Use from JavaScript (docroot/webasm/Ocean.js does exactly this):
 *   1. ptr = input_buffer(n)  reserve n bytes for the data file (0: the file is too large);
 *   2. copy the bytes of EmscriptenSample.data to memory[ptr .. ptr+n);
 *   3. init(ptr, n)           0 on success, otherwise one of the OCEAN_ERROR_* codes below;
 *   4. per animation frame: p = frame(seconds); the picture is frame_width() x frame_height()
 *      RGBA pixels at memory[p ..], rows top to bottom. frame() before a successful init()
 *      draws nothing and returns the same pointer.
 *
 * The data file (all numbers little-endian; made by make_ocean_data.py beside this file):
 *   offset  size  contents
 *   0       4     the magic "OCN1"
 *   4       2     wave count W, 1..16
 *   6       2     sky colour count S, 2..64
 *   8       2     water colour count C, 2..64
 *   10      2     zero
 *   12      12    three f32: direction towards the sun (x right, y up, z ahead)
 *   24      4     f32: eye height above the mean sea level, metres (> 0)
 *   28      4     f32: fog distance, metres (> 0): the sea fades to the horizon colour
 *   32      24*W  per wave six f32: travel direction x, z; wavelength (m, > 0); amplitude (m, >= 0);
 *                 steepness (0..1, sharpens the crests); phase (radians)
 *   ...     4*S   sky colours RGBA, from the horizon up to the zenith
 *   ...     4*C   water colours RGBA, from wave troughs up to crests
 *
 * The sea is the plane y = 0 whose normals and colours follow a sum of Gerstner waves; each
 * pixel's ray meets the plane, and the pixel mixes the water colour with the reflected sky by
 * the Fresnel term, adds the sun's glint, and fades into haze with distance.
 */

enum {
  OCEAN_ERROR_SIZE = -1,   /* shorter or longer than its counts say */
  OCEAN_ERROR_MAGIC = -2,  /* not an ocean data file */
  OCEAN_ERROR_COUNTS = -3, /* a count out of its range */
  OCEAN_ERROR_VALUES = -4  /* a value that is not finite or out of its range */
};

enum {
  kOutWidth = 960,
  kOutHeight = 720,
  kScale = 2, /* each computed pixel covers kScale x kScale output pixels */
  kWidth = kOutWidth / kScale,
  kHeight = kOutHeight / kScale,
  kMaxWaves = 16,
  kMinColours = 2,
  kMaxColours = 64,
  kHeaderSize = 32,
  kWaveSize = 24,
  kInputCapacity = 64 * 1024
};

static const float kPi = 3.14159265358979f;
static const float kGravity = 9.81f;
static const float kHalfFieldOfView = 0.5236f; /* 30 degrees, horizontally */
static const float kEyePitch = -0.14f;        /* radians; the eye looks slightly down */
static const float kFresnelAtNormal = 0.02f;  /* reflectance of water seen from straight above */

typedef struct {
  float r, g, b;
} Colour;

typedef struct {
  float x, y, z;
} Vec3;

typedef struct {
  float dirX, dirZ, k, amplitude, steepness, phase, omega;
} Wave;

static unsigned char input[kInputCapacity];
static unsigned int pixels[kOutWidth * kOutHeight];

static struct {
  int ready;
  int waveCount, skyCount, waterCount;
  Wave waves[kMaxWaves];
  Colour sky[kMaxColours];
  Colour water[kMaxColours];
  Vec3 sun;
  float eyeHeight, fogDistance;
} ocean;

/* ---- small math of our own ---- */

static float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

static float mixf(float a, float b, float t) { return a + (b - a) * t; }

/* Both at once: the waves need the sine and cosine of the same phase. Range reduction by
 * quarter turns keeps the polynomial on [-pi/4, pi/4], where its error is below 1e-6. */
static void sinCos(float x, float *s, float *c) {
  float quarter = __builtin_rintf(x * (2.0f / kPi));
  float r = x - quarter * (kPi / 2.0f);
  float r2 = r * r;
  float sr = r * (1.0f - r2 * (1.0f / 6.0f - r2 * (1.0f / 120.0f - r2 * (1.0f / 5040.0f))));
  float cr = 1.0f - r2 * (0.5f - r2 * (1.0f / 24.0f - r2 * (1.0f / 720.0f)));
  switch ((int)quarter & 3) {
    case 0: *s = sr; *c = cr; break;
    case 1: *s = cr; *c = -sr; break;
    case 2: *s = -sr; *c = -cr; break;
    default: *s = -cr; *c = sr; break;
  }
}

/* x to the power 2^n by repeated squaring: enough for highlights of fixed sharpness. */
static float powTwoToThe(float x, int n) {
  while (n-- > 0) x *= x;
  return x;
}

static Vec3 normalise(Vec3 v) {
  float len = __builtin_sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
  Vec3 n = {v.x / len, v.y / len, v.z / len};
  return n;
}

static float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

static Colour mixColour(Colour a, Colour b, float t) {
  Colour c = {mixf(a.r, b.r, t), mixf(a.g, b.g, t), mixf(a.b, b.b, t)};
  return c;
}

/* A colour of a ramp, t in [0, 1], linearly between its entries. */
static Colour ramp(const Colour *colours, int count, float t) {
  float at = clampf(t, 0.0f, 1.0f) * (float)(count - 1);
  int i = (int)at;
  if (i >= count - 1) return colours[count - 1];
  return mixColour(colours[i], colours[i + 1], at - (float)i);
}

static int isFinite(float x) { return x == x && x - x == 0.0f; }

/* ---- the data file ---- */

static unsigned int readU16(const unsigned char *p) { return (unsigned int)p[0] | (unsigned int)p[1] << 8; }

static float readF32(const unsigned char *p) {
  union {
    unsigned int bits;
    float value;
  } u;
  u.bits = readU16(p) | readU16(p + 2) << 16;
  return u.value;
}

static void readColours(const unsigned char *p, int count, Colour *out) {
  for (int i = 0; i < count; ++i, p += 4) {
    out[i].r = (float)p[0] / 255.0f;
    out[i].g = (float)p[1] / 255.0f;
    out[i].b = (float)p[2] / 255.0f;
  }
}

static int readWave(const unsigned char *p, Wave *wave) {
  float dirX = readF32(p), dirZ = readF32(p + 4), length = readF32(p + 8);
  float amplitude = readF32(p + 12), steepness = readF32(p + 16), phase = readF32(p + 20);
  float dirLength = __builtin_sqrtf(dirX * dirX + dirZ * dirZ);
  if (!isFinite(dirLength) || dirLength <= 0.0f || !isFinite(length) || length <= 0.0f ||
      !isFinite(amplitude) || amplitude < 0.0f || !isFinite(steepness) || steepness < 0.0f || steepness > 1.0f ||
      !isFinite(phase))
    return 0;
  wave->dirX = dirX / dirLength;
  wave->dirZ = dirZ / dirLength;
  wave->k = 2.0f * kPi / length;
  wave->amplitude = amplitude;
  wave->steepness = steepness;
  wave->phase = phase;
  wave->omega = __builtin_sqrtf(kGravity * wave->k); /* deep water */
  return 1;
}

__attribute__((export_name("input_buffer"))) unsigned char *input_buffer(unsigned int size) {
  return size <= sizeof input ? input : 0;
}

__attribute__((export_name("init"))) int init(const unsigned char *data, unsigned int length) {
  ocean.ready = 0;
  if (length < kHeaderSize) return OCEAN_ERROR_SIZE;
  if (data[0] != 'O' || data[1] != 'C' || data[2] != 'N' || data[3] != '1') return OCEAN_ERROR_MAGIC;
  int waves = (int)readU16(data + 4), skies = (int)readU16(data + 6), waters = (int)readU16(data + 8);
  if (waves < 1 || waves > kMaxWaves || skies < kMinColours || skies > kMaxColours ||
      waters < kMinColours || waters > kMaxColours)
    return OCEAN_ERROR_COUNTS;
  if (length != (unsigned int)(kHeaderSize + kWaveSize * waves + 4 * (skies + waters)))
    return OCEAN_ERROR_SIZE;

  Vec3 sun = {readF32(data + 12), readF32(data + 16), readF32(data + 20)};
  float height = readF32(data + 24), fog = readF32(data + 28);
  float sunLength = __builtin_sqrtf(dot(sun, sun));
  if (!isFinite(sunLength) || sunLength <= 0.0f || !isFinite(height) || height <= 0.0f ||
      !isFinite(fog) || fog <= 0.0f)
    return OCEAN_ERROR_VALUES;
  const unsigned char *p = data + kHeaderSize;
  for (int i = 0; i < waves; ++i, p += kWaveSize)
    if (!readWave(p, &ocean.waves[i])) return OCEAN_ERROR_VALUES;
  readColours(p, skies, ocean.sky);
  readColours(p + 4 * skies, waters, ocean.water);

  ocean.waveCount = waves;
  ocean.skyCount = skies;
  ocean.waterCount = waters;
  ocean.sun = normalise(sun);
  ocean.eyeHeight = height;
  ocean.fogDistance = fog;
  ocean.ready = 1;
  return 0;
}

/* ---- drawing ---- */

static Colour skyColour(Vec3 dir) {
  Colour c = ramp(ocean.sky, ocean.skyCount, __builtin_sqrtf(clampf(dir.y, 0.0f, 1.0f)));
  float towardsSun = clampf(dot(dir, ocean.sun), 0.0f, 1.0f);
  float halo = 0.35f * powTwoToThe(towardsSun, 6) + (towardsSun > 0.9995f ? 1.0f : 0.0f);
  c.r += halo;
  c.g += halo * 0.92f;
  c.b += halo * 0.75f;
  return c;
}

/* The per-frame phase offset of each wave, reduced in double precision so that the float
 * phases stay accurate however long the page has been open. */
static void wavePhases(double time, float *out) {
  for (int i = 0; i < ocean.waveCount; ++i) {
    double turns = ((double)ocean.waves[i].phase - (double)ocean.waves[i].omega * time) / (2.0 * kPi);
    out[i] = (float)((turns - __builtin_floor(turns)) * (2.0 * kPi));
  }
}

/* The colour of the sea where the eye ray `dir` (pointing down) meets it. `footprint` is the
 * size of one pixel on the water at unit distance; waves finer than a pixel fade out instead of
 * flickering. */
static Colour seaColour(Vec3 dir, float eyeHeight, const float *phases, float footprint) {
  float distance = eyeHeight / -dir.y;
  float x = dir.x * distance, z = dir.z * distance;
  float pixelSize = footprint * distance / -dir.y;
  Vec3 normal = {0.0f, 1.0f, 0.0f};
  float crest = 0.0f, crestRange = 0.0f;
  for (int i = 0; i < ocean.waveCount; ++i) {
    const Wave *w = &ocean.waves[i];
    float blur = pixelSize * w->k;
    float fade = 1.0f / (1.0f + blur * blur);
    float s, c;
    sinCos(w->k * (w->dirX * x + w->dirZ * z) + phases[i], &s, &c);
    float ka = w->k * w->amplitude * fade;
    normal.x -= w->dirX * ka * c;
    normal.z -= w->dirZ * ka * c;
    normal.y -= w->steepness * ka * s;
    crest += w->amplitude * fade * s;
    crestRange += w->amplitude;
  }
  normal = normalise(normal);

  float cosine = clampf(-dot(dir, normal), 0.0f, 1.0f);
  float m = 1.0f - cosine, m2 = m * m;
  float fresnel = kFresnelAtNormal + (1.0f - kFresnelAtNormal) * m2 * m2 * m; /* Schlick */
  float along = 2.0f * dot(dir, normal);
  Vec3 reflected = {dir.x - along * normal.x, dir.y - along * normal.y, dir.z - along * normal.z};
  if (reflected.y < 0.0f) reflected.y = -reflected.y;

  float height = crestRange > 0.0f ? crest / crestRange : 0.0f;
  Colour water = ramp(ocean.water, ocean.waterCount, 0.5f + 0.5f * height);
  Colour c = mixColour(water, skyColour(reflected), fresnel);
  float glint = 3.0f * powTwoToThe(clampf(dot(reflected, ocean.sun), 0.0f, 1.0f), 9);
  c.r += glint;
  c.g += glint * 0.95f;
  c.b += glint * 0.85f;

  float haze = distance / (distance + ocean.fogDistance);
  return mixColour(c, ocean.sky[0], haze * haze);
}

static unsigned int pack(Colour c) {
  unsigned int r = (unsigned int)(clampf(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
  unsigned int g = (unsigned int)(clampf(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
  unsigned int b = (unsigned int)(clampf(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
  return r | g << 8 | b << 16 | 0xff000000u; /* bytes R, G, B, A in memory order */
}

static void putPixel(int x, int y, unsigned int rgba) {
  unsigned int *row = pixels + (y * kScale) * kOutWidth + x * kScale;
  for (int dy = 0; dy < kScale; ++dy, row += kOutWidth)
    for (int dx = 0; dx < kScale; ++dx) row[dx] = rgba;
}

__attribute__((export_name("frame_width"))) int frame_width(void) { return kOutWidth; }

__attribute__((export_name("frame_height"))) int frame_height(void) { return kOutHeight; }

__attribute__((export_name("frame"))) unsigned int *frame(double time) {
  if (!ocean.ready) return pixels;
  float phases[kMaxWaves];
  wavePhases(time, phases);

  /* The eye rides the swell a little. */
  float bobS, bobC;
  sinCos((float)(time - 12.0 * __builtin_floor(time / 12.0)) * (2.0f * kPi / 12.0f), &bobS, &bobC);
  float eyeHeight = ocean.eyeHeight * (1.0f + 0.06f * bobS);
  float pitch = kEyePitch + 0.01f * bobC;

  float sinPitch, cosPitch, sinHalf, cosHalf;
  sinCos(pitch, &sinPitch, &cosPitch);
  sinCos(kHalfFieldOfView, &sinHalf, &cosHalf);
  float tanHalf = sinHalf / cosHalf;
  float footprint = 2.0f * tanHalf / (float)kWidth;

  for (int py = 0; py < kHeight; ++py) {
    float v = (1.0f - 2.0f * ((float)py + 0.5f) / (float)kHeight) * tanHalf * (float)kHeight / (float)kWidth;
    for (int px = 0; px < kWidth; ++px) {
      float u = (2.0f * ((float)px + 0.5f) / (float)kWidth - 1.0f) * tanHalf;
      /* The eye looks along +z, tilted by the pitch around the x axis. */
      Vec3 ray = {u, v * cosPitch + sinPitch, cosPitch - v * sinPitch};
      ray = normalise(ray);
      Colour c = ray.y < -1e-4f ? seaColour(ray, eyeHeight, phases, footprint) : skyColour(ray);
      putPixel(px, py, pack(c));
    }
  }
  return pixels;
}
