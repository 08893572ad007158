import { useState } from 'react';
import { useTranslation } from 'react-i18next';

/**
 * A secret key field with a show/hide button and the check button: every
 * change goes to `onChange` at once; the button runs `onCheck` and shows
 * Save, Validating..., Valid or Invalid.
 */
export default function KeyField({ id, label, placeholder, value, status, onChange, onCheck }) {
  const { t } = useTranslation('settings');
  const [shown, setShown] = useState(false);
  const button = { valid: t('metadataTab.valid'), invalid: t('metadataTab.invalid'), checking: t('metadataTab.validating') }[status]
    ?? t('metadataTab.save');
  return (
    <div className="theme-field">
      <label className="theme-field-label" htmlFor={id}>{label}</label>
      <div className="settings-key-row">
        <input id={id} className="settings-text-input" type={shown ? 'text' : 'password'} autoComplete="off" placeholder={placeholder} value={value} onChange={(event) => onChange(event.target.value)} />
        <button type="button" className="btn-secondary settings-key-eye" title={shown ? t('metadataTab.hideKey') : t('metadataTab.showKey')} aria-label={shown ? t('metadataTab.hideKey') : t('metadataTab.showKey')} onClick={() => setShown((on) => !on)}>
          {shown ? '🙈' : '👁'}
        </button>
        <button type="button" className={`btn-primary settings-key-check is-${status ?? 'idle'}`} disabled={status === 'checking'} onClick={onCheck}>{button}</button>
      </div>
    </div>
  );
}
