import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { FileButton } from '../kit/controls.jsx';
import { useFlash } from '../kit/useFlash.js';
import { checkThemeConfig, configOf, importedEntry, parseThemeImport } from '../theme/savedThemes.js';

const COPIED_MS = 2000;
const IMPORTED_MS = 3000;


/** Saving, sharing and importing custom themes. */
export default function SavedThemes({ config, saved, onSave, onApply, onDelete, onImport, now = Date.now }) {
  const { t, i18n } = useTranslation('settings');
  const [name, setName] = useState('');
  const [importText, setImportText] = useState('');
  const [importError, setImportError] = useState('');
  const [copied, showCopied] = useFlash();
  const [imported, showImported] = useFlash();
  const list = Array.isArray(saved) ? saved : [];

  const errorText = (result) => {
    if (result.error === 'parse') return `${t('theme.failedToParse')}: ${result.message}`;
    if (result.error === 'invalid') return t('theme.invalidConfig');
    return t('theme.missingBackgroundType');
  };
  const accept = (result, fallbackName, message) => {
    if (!result.config) return false;
    onImport(importedEntry(result.config, list, now(), fallbackName));
    showImported(message, IMPORTED_MS);
    return true;
  };

  return (
    <section className="theme-card saved-themes">
      <h4>{t('theme.saveAndShare')}</h4>
      <div className="theme-row">
        <input type="text" value={name} placeholder={t('theme.themeNamePlaceholder')} aria-label={t('theme.themeNamePlaceholder')} onChange={(event) => setName(event.target.value)} />
        <button
          type="button"
          className="btn-primary"
          disabled={name.trim() === ''}
          onClick={() => {
            onSave({ ...config, id: `custom-${now()}`, themeName: name.trim() });
            setName('');
          }}
        >
          {t('theme.save')}
        </button>
      </div>
      {list.length === 0 ? <p className="theme-hint">{t('theme.noSavedThemes')}</p> : (
        <ul className="saved-theme-list">
          {list.map((entry) => (
            <li key={entry.id}>
              <span className="saved-theme-name">{entry.themeName}</span>
              <button type="button" className="btn-secondary" onClick={() => onApply(configOf(entry))}>{t('theme.apply')}</button>
              <button
                type="button"
                className="btn-secondary"
                onClick={async () => {
                  await navigator.clipboard?.writeText(JSON.stringify(configOf(entry), null, 2));
                  showCopied(entry.id, COPIED_MS);
                }}
              >
                {copied === entry.id ? t('theme.copied') : t('theme.copy')}
              </button>
              <button
                type="button"
                className="btn-secondary"
                onClick={() => window.storage?.saveJsonFile?.(JSON.stringify(configOf(entry), null, 2), `${entry.themeName || 'custom-theme'}.json`)}
              >
                {t('theme.download')}
              </button>
              <button type="button" className="btn-secondary saved-theme-delete" onClick={() => onDelete(entry.id)}>{t('theme.delete')}</button>
            </li>
          ))}
        </ul>
      )}
      <h4>{t('theme.importTheme')}</h4>
      <textarea value={importText} rows={3} placeholder={t('theme.importPlaceholder')} aria-label={t('theme.importPlaceholder')} onChange={(event) => setImportText(event.target.value)} />
      <div className="theme-row">
        <button
          type="button"
          className="btn-secondary"
          disabled={importText.trim() === ''}
          onClick={() => {
            const result = parseThemeImport(importText);
            if (!accept(result, t('theme.importedName', { date: new Date(now()).toLocaleDateString(i18n.language) }), t('theme.imported'))) {
              setImportError(errorText(result));
              return;
            }
            setImportError('');
            setImportText('');
          }}
        >
          {t('theme.importFromText')}
        </button>
        <FileButton
          label={t('theme.importFromFile')}
          accept=".json,application/json"
          onFile={async (file) => {
            try {
              const result = checkThemeConfig(JSON.parse(await file.text()));
              if (!result.config) throw new Error(errorText(result));
              accept(result, file.name.replace(/\.json$/i, ''), t('theme.fileImported'));
            } catch (error) {
              window.alert(t('theme.importFailed', { message: error?.message ?? String(error) }));
            }
          }}
        />
      </div>
      {importError && <p className="theme-error" role="alert">{importError}</p>}
      {imported && <p className="theme-success" role="status">{imported}</p>}
    </section>
  );
}
