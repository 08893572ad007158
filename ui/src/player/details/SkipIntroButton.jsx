import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import './details.css';

const HIDE_MS = 300;

/** "Skip Intro" with its countdown; it fades for a moment before it leaves. */
export default function SkipIntroButton({ visible, countdown, onSkip }) {
  const { t } = useTranslation('player');
  const [shown, setShown] = useState(visible);
  const [hiding, setHiding] = useState(false);

  useEffect(() => {
    if (visible) {
      setShown(true);
      setHiding(false);
      return undefined;
    }
    if (!shown) return undefined;
    setHiding(true);
    const timer = setTimeout(() => {
      setShown(false);
      setHiding(false);
    }, HIDE_MS);
    return () => clearTimeout(timer);
    // Only a change of `visible` starts or ends the fade.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [visible]);

  if (!shown) return null;
  return (
    <button type="button" className={`skip-intro-btn${hiding ? ' hiding' : ''}`} onClick={onSkip}>
      <span>{t('details.skipIntro')}</span>
      {countdown > 0 && <span className="skip-intro-countdown">{t('details.skipCountdown', { seconds: countdown })}</span>}
    </button>
  );
}
