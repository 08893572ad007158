import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../shell/core.js';
import { Toggle } from '../../kit/controls.jsx';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import { useToastStore } from '../../uiState/toasts.js';
import RestartDialog from './RestartDialog.jsx';
import { boundedWhole, hwdecManaged, toneMappingManaged, wholeOf } from './values.js';
import {
  CatchupSettings, PopoutAndExternalPlayerSettings, SkipIntroSettings, VodPlaybackSettings,
} from './MoreSettings.jsx';
import SubTabs from '../../kit/SubTabs.jsx';
import { DebugBox, WholeField } from './parts.jsx';
import './playbackSettings.css';

export const PLAYBACK_SUB_TABS = ['mpv', 'reconnect', 'cast', 'popout', 'skipintro', 'catchup', 'vod'];

const QUALITIES = [
  ['performance', 'mpvQualityPerformance'],
  ['balanced', 'mpvQualityBalanced'],
  ['quality', 'mpvQualityQuality'],
];

export const QUALITY_PROFILE_PARAMS = Object.freeze({
  performance: [
    'scale=bilinear', 'cscale=bilinear', 'dscale=bilinear', 'dither-depth=no', 'correct-downscaling=no',
    'linear-downscaling=no', 'sigmoid-upscaling=no', 'hdr-compute-peak=no',
  ].join('\n'),
  quality: ['profile=gpu-hq', 'deband-iterations=2', 'hdr-compute-peak=yes'].join('\n'),
});

export const RECOMMENDED_MPV_PARAMS = [
  '--hwdec=auto', '--vo=gpu', '--cache=yes', '--demuxer-max-bytes=50MiB', '--network-timeout=10',
  '--video-sync=display-resample', '--audio-stream-silence=yes', '--stream-lavf-o=reconnect=1',
  '--stream-lavf-o=reconnect_streamed=1', '--stream-lavf-o=reconnect_delay_max=5',
].join('\n');

const PARAMS_PLACEHOLDER = '--hwdec=auto\n--cache=yes\n--network-timeout=10';
const ENGINES = ['libmpv', 'sidecar'];

// The native side's rule: no setting or "libmpv" in any case is the in-process engine, anything else the sidecar.
export const engineOf = (value) => (value == null || (typeof value === 'string' && /^libmpv$/i.test(value)) ? 'libmpv' : 'sidecar');

const debugText = (answer) => JSON.stringify(answer, null, 2);
const errorText = (error) => `Error: ${typeof error === 'string' ? error : String(error?.message ?? error)}`;

function ManagedBadge() {
  const { t } = useTranslation('settings');
  return <span className="playback-settings-badge is-managed">{t('playbackSettings.mpv.managed')}</span>;
}

function MpvTab({ values, onChange }) {
  const { t } = useTranslation('settings');
  const storedParams = values.mpvParams ?? '';
  const [text, setText] = useState(storedParams);
  const [dirty, setDirty] = useState(false);
  const [pendingHwdec, setPendingHwdec] = useState(null);
  const [dialog, setDialog] = useState(null);
  const [confirm, setConfirm] = useState(null);
  const [check, setCheck] = useState(null);
  const [expanded, setExpanded] = useState(null);
  const engineWrite = useRef(null);

  useEffect(() => {
    setText(storedParams);
    setDirty(false);
  }, [storedParams]);

  const engine = engineOf(values.playerEngine);
  const hwdecLocked = hwdecManaged(text);
  const toneLocked = toneMappingManaged(text);

  const chooseEngine = (next) => {
    if (next === engine) return;
    engineWrite.current = Promise.resolve(onChange('playerEngine', next));
    setDialog('engine');
  };

  // Both answers of the restart dialog save first.
  const saveForRestart = () => {
    const writes = [];
    if (pendingHwdec !== null) {
      writes.push(onChange('mpvHwdecEnabled', pendingHwdec));
      setPendingHwdec(null);
    }
    if (dirty) {
      writes.push(onChange('mpvParams', text.trim()));
      setDirty(false);
    }
    return Promise.all(writes);
  };

  const storeParams = (next) => {
    setText(next);
    setDirty(false);
    onChange('mpvParams', next);
  };

  const runCheck = async () => {
    try {
      setCheck(debugText(await invoke('mpv_get_params_debug')));
    } catch (error) {
      setCheck(errorText(error));
    }
  };

  return (
    <div className="playback-settings-tab">
      <section className="theme-card">
        <h4>
          {t('playbackSettings.mpv.engineTitle')}
          <span className="playback-settings-badge">{t(`playbackSettings.mpv.engineBadge.${engine}`)}</span>
        </h4>
        <div role="radiogroup" aria-label={t('playbackSettings.mpv.engineTitle')}>
          {ENGINES.map((id) => (
            <label key={id} className="playback-settings-radio">
              <input type="radio" name="player-engine" value={id} checked={engine === id} onChange={() => chooseEngine(id)} />
              <span>
                <span>{t(`playbackSettings.mpv.engines.${id}`)}</span>
                <small className="theme-hint">{t(`playbackSettings.mpv.engines.${id}Desc`)}</small>
              </span>
            </label>
          ))}
        </div>
      </section>

      <section className="theme-card">
        <div className="playback-settings-row">
          <Toggle
            id="mpv-hwdec"
            label={t('playbackSettings.mpv.hwdec')}
            checked={values.mpvHwdecEnabled !== false}
            disabled={hwdecLocked}
            onChange={(on) => {
              setPendingHwdec(on);
              setDialog('restart');
            }}
          />
          {hwdecLocked && <ManagedBadge />}
        </div>
        <p className="theme-hint">{hwdecLocked ? t('playbackSettings.mpv.hwdecManagedHint') : t('playbackSettings.mpv.hwdecHint')}</p>
        <div className="playback-settings-row">
          <Toggle
            id="hdr-tonemap"
            label={t('playbackSettings.mpv.hdr')}
            hint={t('playbackSettings.mpv.hdrHint')}
            checked={values.hdrTonemapToSdr === true}
            disabled={toneLocked}
            onChange={(on) => onChange('hdrTonemapToSdr', on)}
          />
          {toneLocked && <ManagedBadge />}
        </div>
        <Toggle
          id="hdr-quick-toggle"
          label={t('playbackSettings.mpv.hdrQuick')}
          hint={t('playbackSettings.mpv.hdrQuickHint')}
          checked={values.showHdrQuickToggle === true}
          onChange={(on) => onChange('showHdrQuickToggle', on)}
        />
      </section>

      <section className="theme-card">
        <h4>{t('playbackSettings.mpv.qualityTitle')}</h4>
        <p className="theme-hint">{t('playbackSettings.mpv.qualityHint')}</p>
        <div role="radiogroup" aria-label={t('playbackSettings.mpv.qualityTitle')}>
          {QUALITIES.map(([id, label]) => (
            <div key={id} className="playback-settings-radio-block">
              <label className="playback-settings-radio">
                <input type="radio" name="mpv-quality" value={id} checked={(values.mpvQuality ?? 'balanced') === id} onChange={() => onChange('mpvQuality', id)} />
                <span>
                  <span>{t(`playbackSettings.mpv.${label}`)}</span>
                  <small className="theme-hint">{t(`playbackSettings.mpv.${label}Desc`)}</small>
                </span>
              </label>
              {QUALITY_PROFILE_PARAMS[id] && (
                <button type="button" className="playback-settings-link" onClick={() => setExpanded(expanded === id ? null : id)}>
                  {expanded === id ? t('playbackSettings.mpv.hideParams') : t('playbackSettings.mpv.showParams')}
                </button>
              )}
              {expanded === id && <pre className="playback-settings-debug">{QUALITY_PROFILE_PARAMS[id]}</pre>}
            </div>
          ))}
        </div>
      </section>

      <section className="theme-card">
        <label className="theme-field-label" htmlFor="mpv-params">{t('playbackSettings.mpv.paramsLabel')}</label>
        <p className="theme-hint">{t('playbackSettings.mpv.paramsHint')}</p>
        <p className="theme-hint">{t('playbackSettings.mpv.paramsExample')}</p>
        <textarea
          id="mpv-params"
          className="playback-settings-params"
          rows={12}
          spellCheck={false}
          placeholder={PARAMS_PLACEHOLDER}
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            setDirty(event.target.value !== storedParams);
          }}
        />
        <div className="playback-settings-buttons">
          <button type="button" className="btn-primary" disabled={!dirty} onClick={() => setDialog('restart')}>
            {dirty ? t('playbackSettings.saveChanges') : t('playbackSettings.saved')}
          </button>
          <button type="button" className="btn-secondary" onClick={() => setConfirm('reset')}>{t('playbackSettings.mpv.reset')}</button>
          <button type="button" className="btn-secondary" onClick={() => setConfirm('clear')}>{t('playbackSettings.clearAll')}</button>
          <button type="button" className="btn-secondary" onClick={runCheck}>{t('playbackSettings.mpv.check')}</button>
        </div>
        <DebugBox text={check} />
      </section>

      {confirm && (
        <ConfirmDialog
          title={t('playbackSettings.mpv.paramsLabel')}
          message={t(confirm === 'reset' ? 'playbackSettings.mpv.resetConfirm' : 'playbackSettings.mpv.clearConfirm')}
          confirmLabel={t(confirm === 'reset' ? 'playbackSettings.mpv.reset' : 'playbackSettings.clearAll')}
          cancelLabel={t('playbackSettings.cancel')}
          onConfirm={() => {
            storeParams(confirm === 'reset' ? RECOMMENDED_MPV_PARAMS : '');
            setConfirm(null);
          }}
          onCancel={() => setConfirm(null)}
        />
      )}
      {dialog === 'engine' && (
        <RestartDialog
          message={t('playbackSettings.restart.engineMessage')}
          laterLabel={t('playbackSettings.restart.later')}
          onSave={() => engineWrite.current}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === 'restart' && (
        <RestartDialog
          message={t('playbackSettings.restart.message')}
          laterLabel={t('playbackSettings.restart.saveOnly')}
          onSave={saveForRestart}
          onClose={() => setDialog(null)}
        />
      )}
    </div>
  );
}

/** A whole-number field stored when left or on Enter; its text follows the stored value. */
function StoredWholeField({ id, label, hint, unit, value, min, max, fallback, onStore, warnBelow, warning }) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  const commit = () => {
    const next = boundedWhole(text, { min, max, fallback });
    setText(String(next));
    onStore(next);
  };
  const typed = wholeOf(text);
  return (
    <>
      <WholeField id={id} label={label} hint={hint} unit={unit} min={min} max={max} value={text} onChange={setText} onCommit={commit} />
      {warnBelow !== undefined && !Number.isNaN(typed) && typed < warnBelow && (
        <p className="playback-settings-warning" role="alert">{warning}</p>
      )}
    </>
  );
}

function ReconnectTab({ values, onChange, autoSwapDeadStreams }) {
  const { t } = useTranslation('settings');
  const [events, setEvents] = useState(values.useEventBasedReconnect === true);
  const [stall, setStall] = useState(values.stallDetectionEnabled !== false);
  useEffect(() => setEvents(values.useEventBasedReconnect === true), [values.useEventBasedReconnect]);
  useEffect(() => setStall(values.stallDetectionEnabled !== false), [values.stallDetectionEnabled]);

  // Switching off the last way of noticing a dead stream would leave the automatic swap blind.
  const detection = (key, on, other, setLocal) => {
    if (!on && !other && autoSwapDeadStreams === true) {
      useToastStore.getState().addToast(t('playbackSettings.reconnect.lastMethod'), 'error');
      return;
    }
    setLocal(on);
    onChange(key, on);
  };

  return (
    <div className="playback-settings-tab">
      <section className="theme-card">
        <Toggle
          id="show-loading-screen"
          label={t('playbackSettings.reconnect.loadingScreen')}
          hint={t('playbackSettings.reconnect.loadingScreenHint')}
          checked={values.showLoadingScreen === true}
          onChange={(on) => onChange('showLoadingScreen', on)}
        />
        <Toggle
          id="event-reconnect"
          label={t('playbackSettings.reconnect.events')}
          hint={t('playbackSettings.reconnect.eventsHint')}
          checked={events}
          onChange={(on) => detection('useEventBasedReconnect', on, stall, setEvents)}
        />
        <Toggle
          id="stall-detection"
          label={t('playbackSettings.reconnect.stall')}
          hint={t('playbackSettings.reconnect.stallHint')}
          checked={stall}
          onChange={(on) => detection('stallDetectionEnabled', on, events, setStall)}
        />
      </section>
      <section className="theme-card">
        <StoredWholeField
          id="stream-watchdog-seconds"
          label={t('playbackSettings.reconnect.timeout')}
          hint={t('playbackSettings.reconnect.timeoutHint')}
          unit={t('playbackSettings.reconnect.sec')}
          value={values.streamWatchdogSeconds ?? 10}
          min={3}
          max={60}
          fallback={10}
          warnBelow={8}
          warning={t('playbackSettings.reconnect.timeoutWarning')}
          onStore={(next) => onChange('streamWatchdogSeconds', next)}
        />
        <StoredWholeField
          id="stream-max-retries"
          label={t('playbackSettings.reconnect.retries')}
          hint={t('playbackSettings.reconnect.retriesHint')}
          unit={t('playbackSettings.reconnect.retriesUnit')}
          value={values.streamMaxRetries ?? 20}
          min={1}
          max={100}
          fallback={20}
          onStore={(next) => onChange('streamMaxRetries', next)}
        />
      </section>
    </div>
  );
}

function CastTab({ values, onChange }) {
  const { t } = useTranslation('settings');
  return (
    <div className="playback-settings-tab">
      <section className="theme-card">
        <Toggle
          id="cast-enabled"
          label={t('playbackSettings.cast.enabled')}
          hint={t('playbackSettings.cast.enabledHint')}
          checked={values.castEnabled === true}
          onChange={(on) => onChange('castEnabled', on)}
        />
        {values.castEnabled === true && <p className="settings-info-box" role="note">{t('playbackSettings.cast.active')}</p>}
        <Toggle
          id="cast-rewrite-ts"
          label={t('playbackSettings.cast.rewrite')}
          hint={t('playbackSettings.cast.rewriteHint')}
          checked={values.castRewriteTs !== false}
          onChange={(on) => onChange('castRewriteTs', on)}
        />
      </section>
    </div>
  );
}

/**
 * The playback settings: engine, decoding and player parameters, reconnect,
 * cast, and the pop-out, intro, catch-up and on-demand sub-tabs. `values`
 * holds every key shown; `onChange(key, value)` stores one and answers the
 * write's outcome where the screen waits for it (the restart offers).
 */
export default function PlaybackSettings({ initialSubTab = null, values, onChange, autoSwapDeadStreams = false }) {
  const { t } = useTranslation('settings');
  const [tab, setTab] = useState(PLAYBACK_SUB_TABS.includes(initialSubTab) ? initialSubTab : 'mpv');
  const props = { values, onChange };
  return (
    <div className="playback-settings">
      <SubTabs
        label={t('tabs.playback')}
        tabs={PLAYBACK_SUB_TABS.map((id) => [id, t(`playbackSettings.tabs.${id}`)])}
        active={tab}
        onChoose={setTab}
      />
      <div role="tabpanel" aria-label={t(`playbackSettings.tabs.${tab}`)}>
        {tab === 'mpv' && <MpvTab {...props} />}
        {tab === 'reconnect' && <ReconnectTab {...props} autoSwapDeadStreams={autoSwapDeadStreams} />}
        {tab === 'cast' && <CastTab {...props} />}
        {tab === 'popout' && <PopoutAndExternalPlayerSettings {...props} />}
        {tab === 'skipintro' && <SkipIntroSettings {...props} />}
        {tab === 'catchup' && <CatchupSettings {...props} />}
        {tab === 'vod' && <VodPlaybackSettings {...props} />}
      </div>
    </div>
  );
}
