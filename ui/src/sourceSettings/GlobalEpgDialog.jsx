import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { TextField } from './fields.jsx';
import { linkForm, validateLinkForm } from './epgLinks.js';

/**
 * Adds or edits a global guide link: name, URL, whether its whole guide is
 * cached, and the sources it serves. `onSave(form)` answers an error text to
 * show, or nothing when the dialog may close.
 */
export default function GlobalEpgDialog({ link = null, sources, onSave, onClose }) {
  const { t } = useTranslation('settings');
  const [form, setForm] = useState(() => linkForm(link));
  const [error, setError] = useState(null);
  const [busy, setBusy] = useState(false);
  const title = t(link ? 'sources.epgSources.editTitle' : 'sources.epgSources.addTitle');
  const set = (field) => (value) => setForm((current) => ({ ...current, [field]: value }));
  const chosen = new Set(form.sourceIds);
  const toggleSource = (id) => set('sourceIds')(chosen.has(id) ? form.sourceIds.filter((entry) => entry !== id) : [...form.sourceIds, id]);

  const save = async () => {
    const invalid = validateLinkForm(form);
    if (invalid) {
      setError(t(invalid));
      return;
    }
    setBusy(true);
    const problem = await onSave(form);
    setBusy(false);
    if (problem) setError(problem);
  };

  return (
    <div className="modal-backdrop source-dialog-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal source-dialog global-epg-dialog" role="dialog" aria-modal="true" aria-label={title} onMouseDown={(event) => event.stopPropagation()}>
        <h3>{title}</h3>
        {error && <p className="source-error" role="alert">{error}</p>}
        <TextField id="global-epg-name" label={t('sources.name')} value={form.name} placeholder={t('sources.epgSources.namePlaceholder')} onChange={set('name')} />
        <TextField id="global-epg-url" label={t('sources.epgSources.url')} value={form.url} onChange={set('url')} />
        <label className="theme-toggle source-check">
          <input type="checkbox" checked={form.saveEntireEpg} onChange={(event) => set('saveEntireEpg')(event.target.checked)} />
          <span>{t('sources.epgSources.saveEntire')}</span>
        </label>
        <fieldset className="source-group">
          <legend>{t('sources.epgSources.linkedSources')}</legend>
          <div className="source-field-row">
            <button type="button" className="btn-secondary source-small-btn" onClick={() => set('sourceIds')(sources.map((source) => String(source.id)))}>
              {t('sources.epgSources.selectAll')}
            </button>
            <button type="button" className="btn-secondary source-small-btn" onClick={() => set('sourceIds')([])}>
              {t('sources.epgSources.selectNone')}
            </button>
          </div>
          <div className="global-epg-source-list">
            {sources.map((source) => (
              <label key={source.id} className="theme-toggle source-check">
                <input type="checkbox" checked={chosen.has(String(source.id))} onChange={() => toggleSource(String(source.id))} />
                <span>{source.name}</span>
                <span className="source-type">{String(source.type ?? '').toUpperCase()}</span>
              </label>
            ))}
          </div>
        </fieldset>
        <div className="source-editor-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('sources.cancel')}</button>
          <button type="button" className="btn-primary" disabled={busy} onClick={save}>{t('sources.save')}</button>
        </div>
      </div>
    </div>
  );
}
