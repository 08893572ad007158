import { PRESETS } from '../theme/styles/presetRules.js';

/** A preset's name in the interface language (`t` of the settings dictionary); any other id as it is. */
export const presetName = (t, id) => (PRESETS.some((preset) => preset.id === id) ? t(`theme.presets.${id}.name`) : id);
