import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { app } from '../shell/index.js';

/** Shows the native host's version, proving the bridge answers. */
export default function BridgeStatus() {
  const { t } = useTranslation();
  const [state, setState] = useState({ status: 'loading' });

  useEffect(() => {
    let active = true;
    app.getVersion().then(
      (version) => active && setState({ status: 'ready', version }),
      (error) => active && setState({ status: 'failed', error: String(error) }),
    );
    return () => { active = false; };
  }, []);

  if (state.status === 'loading') return <p>{t('app.loading')}</p>;
  if (state.status === 'failed') return <p role="alert">{t('app.bridgeFailed', { error: state.error })}</p>;
  return <p data-testid="app-version">{t('app.version', { version: state.version })}</p>;
}
