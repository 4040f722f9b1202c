// Writes the reference colour vectors that theme_tests compares the C++ colour port with.
// Usage: node make_colour_vectors.mjs <package folder of @material/material-color-utilities> <output.json>
// Runs in tests only; the product never needs Node.
import { register } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, outPath] = process.argv.slice(2);
if (!packageDir || !outPath) {
  console.error('usage: make_colour_vectors.mjs <package folder> <output.json>');
  process.exit(2);
}
let manifest;
try {
  manifest = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
} catch (e) {
  console.error(`colour vectors: ${packageDir} is missing (run tools/setup): ${e.message}`);
  process.exit(1);
}

// The package's ES modules import siblings without the ".js" suffix, which Node's resolver
// refuses; this hook retries such relative imports with the suffix.
const hook = `
export async function resolve(name, context, next) {
  try {
    return await next(name, context);
  } catch (e) {
    if (e.code === 'ERR_MODULE_NOT_FOUND' && name.startsWith('.') && !name.endsWith('.js'))
      return next(name + '.js', context);
    throw e;
  }
}`;
register('data:text/javascript,' + encodeURIComponent(hook));

const mcu = await import(pathToFileURL(join(packageDir, 'index.js')).href);
const { Hct, SchemeTonalSpot } = mcu;

// Seeds: the default accent, the pack seeds, the picker swatches, the extremes and a fixed
// pseudo-random set (mulberry32) so that a fault anywhere in hue space shows.
const named = [
  0xFF4D7CFE,
  0xFFC9A45C, 0xFFE0A866, 0xFF47705C, 0xFF4D7CFE, 0xFF9AA36F, 0xFFE93D82,
  0xFF38528A, 0xFF38708A, 0xFF383A8A, 0xFF51388A, 0xFF8A385C, 0xFF803453, 0xFF8A3838,
  0xFF8A5A38, 0xFF8A6B38, 0xFF5E7D33, 0xFF2F745F, 0xFF2F746E, 0xFF475569, 0xFF74482F,
  0xFF000000, 0xFFFFFFFF, 0xFF808080,
];
function mulberry32(a) {
  return () => {
    a = (a + 0x6D2B79F5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0);
  };
}
const next = mulberry32(20260101);
const seeds = [...named];
for (let i = 0; i < 64; i++) seeds.push((0xFF000000 | (next() & 0xFFFFFF)) >>> 0);

const paletteNames = ['primary', 'secondary', 'tertiary', 'neutral', 'neutralVariant', 'error'];
const roleNames = [
  'primaryPaletteKeyColor', 'secondaryPaletteKeyColor', 'tertiaryPaletteKeyColor',
  'neutralPaletteKeyColor', 'neutralVariantPaletteKeyColor', 'errorPaletteKeyColor',
  'background', 'onBackground', 'surface', 'surfaceDim', 'surfaceBright',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer', 'surfaceContainerHigh',
  'surfaceContainerHighest', 'onSurface', 'surfaceVariant', 'onSurfaceVariant', 'inverseSurface',
  'inverseOnSurface', 'outline', 'outlineVariant', 'shadow', 'scrim', 'surfaceTint',
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer', 'primaryFixed',
  'primaryFixedDim', 'onPrimaryFixed', 'onPrimaryFixedVariant', 'inversePrimary',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer', 'secondaryFixed',
  'secondaryFixedDim', 'onSecondaryFixed', 'onSecondaryFixedVariant',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer', 'tertiaryFixed',
  'tertiaryFixedDim', 'onTertiaryFixed', 'onTertiaryFixedVariant',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
];

const cases = [];
for (const seed of seeds) {
  const hct = Hct.fromInt(seed);
  for (const dark of [false, true]) {
    const scheme = new SchemeTonalSpot(Hct.fromInt(seed), dark, 0);
    const palettes = {};
    for (const p of paletteNames) {
      const palette = scheme[p + 'Palette'];
      palettes[p] = {
        hue: palette.hue,
        chroma: palette.chroma,
        keyColor: palette.keyColor.toInt(),
        tones: Array.from({ length: 101 }, (_, t) => palette.tone(t)),
      };
    }
    const roles = {};
    for (const r of roleNames) roles[r] = scheme[r];
    cases.push({ seed, dark, hct: { hue: hct.hue, chroma: hct.chroma, tone: hct.tone }, palettes, roles });
  }
}

writeFileSync(outPath, JSON.stringify({ package: manifest.name, version: manifest.version, cases }));
console.log(`colour vectors: ${cases.length} cases from ${manifest.name} ${manifest.version} -> ${outPath}`);
