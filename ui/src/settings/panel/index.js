// Puts the settings panel in the app root's settings seam.
import { provideAppSeams } from '../../app/seams.js';
import SettingsPanel from './SettingsPanel.jsx';

provideAppSeams({ SettingsPopup: SettingsPanel });

export { SettingsPanel };
