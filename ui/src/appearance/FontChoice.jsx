import { useTranslation } from 'react-i18next';
import { FONT_CHOICES, fontFormatOf } from '../theme/fonts.js';
import { FileButton } from '../kit/controls.jsx';

const readAsDataUrl = (file) => new Promise((resolve, reject) => {
  const reader = new FileReader();
  reader.onload = () => resolve(String(reader.result));
  reader.onerror = () => reject(reader.error);
  reader.readAsDataURL(file);
});

/** The application font: one of the named fonts or an uploaded font file. */
export default function FontChoice({ family, fontName, onChange }) {
  const { t } = useTranslation('settings');
  const choice = FONT_CHOICES.includes(family) ? family : 'inter';
  return (
    <div className="theme-field font-choice">
      <label className="theme-field-label" htmlFor="app-font-family">{t('ui.appFont')}</label>
      <select id="app-font-family" value={choice} onChange={(event) => onChange(event.target.value)}>
        {FONT_CHOICES.map((id) => <option key={id} value={id}>{t(`ui.fonts.${id}`)}</option>)}
      </select>
      {choice === 'custom' && (
        <div className="font-upload">
          <p className="theme-hint">{t('ui.customFontHint')}</p>
          <FileButton
            className="font-upload-button"
            label={t('ui.chooseFontFile')}
            accept=".ttf,.otf,.woff,.woff2"
            onFile={async (file) => onChange('custom', await readAsDataUrl(file), fontFormatOf(file.name), file.name)}
          />
          {fontName && <span className="font-upload-name">{fontName}</span>}
        </div>
      )}
    </div>
  );
}
