// Writes src/theme/styles/themes.css from the preset rows.
import { writeFileSync } from 'node:fs';
import { themeSheetText } from '../src/theme/styles/presetRules.js';

writeFileSync(new URL('../src/theme/styles/themes.css', import.meta.url), themeSheetText());
