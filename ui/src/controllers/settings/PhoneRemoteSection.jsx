import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { openUrl } from '../../shell/opener.js';
import { PhoneRemoteCustomizer } from '../../remote/index.js';
import { useRemoteServer } from './useRemoteServer.js';
import { Pill, Section, Switch } from './parts.jsx';

export const PROMPT_SEEN_KEY = 'kemra:phoneRemotePromptSeen';
export const STEPS_DISMISSED_KEY = 'kemra:phoneRemoteStepsDismissed';
export const COPIED_MS = 2000;
const R = 'controllers.remote.';

// Whether a flag is set: true, false, or null when the storage cannot be read.
function readFlag(key) {
  try {
    return window.localStorage.getItem(key) !== null;
  } catch {
    return null;
  }
}

function setFlag(key) {
  try {
    window.localStorage.setItem(key, '1');
  } catch {
    // without storage the prompt and the steps stay hidden anyway
  }
}

function useCopy() {
  const [copied, setCopied] = useState(null);
  const timer = useRef(null);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = (text) => {
    Promise.resolve().then(() => navigator.clipboard.writeText(text)).then(() => {
      clearTimeout(timer.current);
      setCopied(text);
      timer.current = setTimeout(() => setCopied(null), COPIED_MS);
    }, () => {});
  };
  return [copied, copy];
}

const open = (url) => {
  if (url) openUrl(url).catch(() => {});
};

function EnablePrompt({ onEnable, onDismiss }) {
  const { t } = useTranslation('settings');
  return (
    <div className="controllers-callout" role="region" aria-label={t(`${R}enablePromptTitle`)}>
      <span className="controllers-callout-icon" aria-hidden="true">📱</span>
      <div>
        <strong>{t(`${R}enablePromptTitle`)}</strong>
        <p className="controllers-hint">{t(`${R}enablePromptText`)}</p>
      </div>
      <div className="controllers-callout-actions">
        <button type="button" className="btn-primary" onClick={onEnable}>{t(`${R}enable`)}</button>
        <button type="button" className="btn-secondary" onClick={onDismiss}>{t(`${R}notNow`)}</button>
      </div>
    </div>
  );
}

function Steps({ onDismiss }) {
  const { t } = useTranslation('settings');
  return (
    <div className="controllers-steps">
      <div className="controllers-steps-header">
        <strong>{t(`${R}howItWorks`)}</strong>
        <button type="button" className="btn-secondary" onClick={onDismiss}>{t(`${R}gotIt`)}</button>
      </div>
      <ol>
        {['step1', 'step2', 'step3', 'step4'].map((key) => <li key={key}>{t(`${R}${key}`)}</li>)}
      </ol>
    </div>
  );
}

function PairingCard({ status, qr, port, onRestart, onCustomize }) {
  const { t } = useTranslation('settings');
  const [copied, copy] = useCopy();
  const address = status.remote_url;
  const urls = Array.isArray(status.all_urls) ? status.all_urls : [];
  const loopback = urls.find((url) => url.includes('//127.0.0.1:')) ?? address;
  return (
    <div className="controllers-pairing">
      <div className="controllers-qr">
        <div className="controllers-qr-frame">
          {qr ? <img src={qr} alt={t(`${R}qrAlt`)} width="160" height="160" /> : <span className="controllers-hint">{t(`${R}generatingQr`)}</span>}
        </div>
        <small className="controllers-hint">{t(`${R}scanHint`)}</small>
      </div>
      <div className="controllers-pairing-details">
        <span className="controllers-field-label">{t(`${R}openUrlLabel`)}</span>
        <div className="controllers-url-row">
          <code className="controllers-url" data-testid="pairing-url">{address}</code>
          <button type="button" className="btn-secondary" onClick={() => copy(address)}>
            {copied === address ? t(`${R}copied`) : t(`${R}copy`)}
          </button>
          <button type="button" className="btn-secondary" onClick={() => open(address)}>{t(`${R}open`)}</button>
        </div>
        <button type="button" className="controllers-link" onClick={() => open(loopback)}>{t(`${R}testInBrowser`)}</button>
        {urls.length > 1 && (
          <div className="controllers-alt-urls">
            <span className="controllers-field-label">{t(`${R}altUrlsTitle`)}</span>
            {urls.map((url) => (
              <button key={url} type="button" className="controllers-url-pill" title={t(`${R}clickToCopy`)} onClick={() => copy(url)}>
                {copied === url ? t(`${R}copied`) : url}
              </button>
            ))}
          </div>
        )}
        <p className="controllers-hint">{t(`${R}instructions`)}</p>
        <div className="controllers-customize">
          <button type="button" className="btn-primary" onClick={onCustomize}>{t(`${R}customizeBtn`)}</button>
          <small className="controllers-hint">{t(`${R}customizeHint`)}</small>
        </div>
        <button type="button" className="btn-secondary controllers-restart" onClick={onRestart}>{t(`${R}restartServer`, { port })}</button>
      </div>
    </div>
  );
}

/** The phone remote: its server switch, the pairing code and address, and the layout customizer. */
export default function PhoneRemoteSection() {
  const { t } = useTranslation('settings');
  const { enabled, port, status, error, qr, apply } = useRemoteServer();
  const setEnabled = (value) => useSettingsStore.getState().setRemoteControlEnabled(value);
  const [prompt, setPrompt] = useState(() => readFlag(PROMPT_SEEN_KEY) === false && !enabled);
  const [stepsDismissed, setStepsDismissed] = useState(() => readFlag(STEPS_DISMISSED_KEY) !== false);
  const [customizing, setCustomizing] = useState(false);
  useEffect(() => setFlag(PROMPT_SEEN_KEY), []);

  const activePort = Number.isInteger(status.port) ? status.port : port;
  const pill = status.running
    ? <Pill tone="success">{t(`${R}serverActive`, { port: activePort })}</Pill>
    : <Pill>{t(`${R}serverStopped`)}</Pill>;

  return (
    <Section title={t(`${R}title`)} description={t(`${R}description`)} pill={pill} className="controllers-remote">
      {prompt && !enabled && (
        <EnablePrompt
          onEnable={() => {
            setPrompt(false);
            setEnabled(true);
          }}
          onDismiss={() => setPrompt(false)}
        />
      )}
      <Switch
        label={t(`${R}enableServer`)}
        hint={enabled ? t(`${R}enabledHint`, { url: `http://${status.local_ip}:${port}/remote` }) : t(`${R}disabledHint`)}
        checked={enabled}
        onChange={setEnabled}
      />
      {error && (
        <div className="controllers-error" role="alert">
          <div>
            <strong>{t(`${R}serverFailed`)}</strong>
            <p>{error}</p>
          </div>
          <button type="button" className="btn-secondary" onClick={apply}>{t(`${R}retry`)}</button>
        </div>
      )}
      {enabled && !stepsDismissed && (
        <Steps
          onDismiss={() => {
            setStepsDismissed(true);
            setFlag(STEPS_DISMISSED_KEY);
          }}
        />
      )}
      {enabled && (
        <PairingCard status={status} qr={qr} port={port} onRestart={apply} onCustomize={() => setCustomizing(true)} />
      )}
      <PhoneRemoteCustomizer isOpen={customizing} onClose={() => setCustomizing(false)} />
    </Section>
  );
}
