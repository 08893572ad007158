import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../settings/store.js';
import UiScreen from './UiScreen.jsx';
import { GENERAL_OPTION_KEYS } from '../settings/generalOptions.js';
import UiGeneral from './UiGeneral.jsx';

// What the tab shows besides the general options: the typography.
const FONT_KEYS = ['appFontFamily', 'appCustomFontName', 'appCustomFontBase64', 'appCustomFontFormat', 'updateAppFont'];
const pick = (state) => Object.fromEntries([...GENERAL_OPTION_KEYS, ...FONT_KEYS].map((key) => [key, state[key]]));

/** The UI tab: every change hands the whole set of general options to the panel. */
export default function UiTab({ storedOnly, onGeneralOptions, initialSubTab }) {
  const settings = useSettingsStore(useShallow(pick));
  const options = Object.fromEntries(GENERAL_OPTION_KEYS.map((key) => [key, key in storedOnly ? storedOnly[key] : settings[key]]));
  return (
    <UiScreen
      settings={settings}
      initialSubTab={initialSubTab}
      onChange={(key, value) => onGeneralOptions({ ...options, [key]: value })}
      onFontChange={settings.updateAppFont}
      general={<UiGeneral options={options} onOptions={onGeneralOptions} />}
    />
  );
}
