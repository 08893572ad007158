import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PhoneRemoteCustomizer } from '../../remote/index.js';

/** The Controllers tab: for now the phone remote's layout row, which opens the customizer. */
export default function ControllersScreen() {
  const { t } = useTranslation('settings');
  const [open, setOpen] = useState(false);
  return (
    <div className="controllers-screen">
      <section className="theme-card">
        <h4>{t('controllers.remote.customizeBtn')}</h4>
        <p className="theme-hint">{t('controllers.remote.customizeHint')}</p>
        <button type="button" className="btn-primary" onClick={() => setOpen(true)}>{t('controllers.remote.customizeBtn')}</button>
      </section>
      <PhoneRemoteCustomizer isOpen={open} onClose={() => setOpen(false)} />
    </div>
  );
}
