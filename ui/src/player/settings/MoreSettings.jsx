// The pop-out and external player, skip intro, catch-up and on-demand sub-tabs
// of the playback settings. Each takes `values` and `onChange(key, value)`.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../shell/core.js';
import { open } from '../../shell/dialog.js';
import { Toggle } from '../../kit/controls.jsx';
import { boundedWhole, hwdecManaged } from './values.js';
import { DebugBox, WholeField } from './parts.jsx';

const PARAMS_PLACEHOLDER = '--hwdec=auto\n--cache=yes\n--network-timeout=10';
const EXAMPLE_PLAYER = '/usr/bin/mpv';
const errorText = (error) => `Error: ${typeof error === 'string' ? error : String(error?.message ?? error)}`;

export function PopoutAndExternalPlayerSettings({ values, onChange }) {
  const { t } = useTranslation('settings');
  const stored = values.popoutMpvParams ?? '';
  const [text, setText] = useState(stored);
  const [check, setCheck] = useState(null);
  useEffect(() => setText(stored), [stored]);
  const paramsOn = values.popoutMpvParamsEnabled === true;
  const hwdecLocked = paramsOn && hwdecManaged(text);
  const dirty = text !== stored;

  const browse = async () => {
    try {
      const chosen = await open({ multiple: false });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (path) onChange('externalPlayerPath', path);
    } catch {
      // the field keeps its text
    }
  };

  const runCheck = async () => {
    try {
      setCheck(JSON.stringify(await invoke('popout_get_params_debug'), null, 2));
    } catch (error) {
      setCheck(errorText(error));
    }
  };

  return (
    <div className="playback-settings-tab">
      <section className="theme-card">
        <h4>{t('playbackSettings.popout.externalTitle')}</h4>
        <p className="theme-hint">{t('playbackSettings.popout.externalDesc')}</p>
        <label className="theme-field-label" htmlFor="external-player-path">{t('playbackSettings.popout.path')}</label>
        <small className="theme-hint">{t('playbackSettings.popout.pathHint', { example: EXAMPLE_PLAYER })}</small>
        <div className="playback-settings-row">
          <input
            id="external-player-path"
            type="text"
            className="playback-settings-path"
            placeholder={EXAMPLE_PLAYER}
            value={values.externalPlayerPath ?? ''}
            onChange={(event) => onChange('externalPlayerPath', event.target.value)}
          />
          <button type="button" className="btn-secondary" onClick={browse}>{t('playbackSettings.popout.browse')}</button>
        </div>
        <Toggle
          id="external-player-reuse"
          label={t('playbackSettings.popout.reuse')}
          hint={t('playbackSettings.popout.reuseHint')}
          checked={values.externalPlayerReuse === true}
          onChange={(on) => onChange('externalPlayerReuse', on)}
        />
      </section>
      <section className="theme-card">
        <h4>{t('playbackSettings.popout.popoutTitle')}</h4>
        <p className="theme-hint">{t('playbackSettings.popout.popoutDesc')}</p>
        <Toggle
          id="popout-stop-main"
          label={t('playbackSettings.popout.stopMain')}
          hint={t('playbackSettings.popout.stopMainHint')}
          checked={values.popoutStopMain !== false}
          onChange={(on) => onChange('popoutStopMain', on)}
        />
        <Toggle
          id="popout-always-on-top"
          label={t('playbackSettings.popout.onTop')}
          hint={t('playbackSettings.popout.onTopHint')}
          checked={values.popoutAlwaysOnTop === true}
          onChange={(on) => onChange('popoutAlwaysOnTop', on)}
        />
        <div className="playback-settings-row">
          <Toggle
            id="popout-hwdec"
            label={t('playbackSettings.mpv.hwdec')}
            checked={values.popoutHwdecEnabled !== false}
            disabled={hwdecLocked}
            onChange={(on) => onChange('popoutHwdecEnabled', on)}
          />
          {hwdecLocked && <span className="playback-settings-badge is-managed">{t('playbackSettings.mpv.managed')}</span>}
        </div>
        <p className="theme-hint">{hwdecLocked ? t('playbackSettings.mpv.hwdecManagedHint') : t('playbackSettings.popout.hwdecHint')}</p>
        <Toggle
          id="popout-params-enabled"
          label={t('playbackSettings.popout.paramsEnabled')}
          hint={t('playbackSettings.popout.paramsEnabledHint')}
          checked={paramsOn}
          onChange={(on) => onChange('popoutMpvParamsEnabled', on)}
        />
        {paramsOn && (
          <>
            <label className="theme-field-label" htmlFor="popout-params">{t('playbackSettings.popout.paramsLabel')}</label>
            <p className="theme-hint">{t('playbackSettings.popout.paramsHint')}</p>
            <textarea
              id="popout-params"
              className="playback-settings-params"
              rows={8}
              spellCheck={false}
              placeholder={PARAMS_PLACEHOLDER}
              value={text}
              onChange={(event) => setText(event.target.value)}
            />
            <div className="playback-settings-buttons">
              <button type="button" className="btn-primary" disabled={!dirty} onClick={() => onChange('popoutMpvParams', text.trim())}>
                {dirty ? t('playbackSettings.saveChanges') : t('playbackSettings.saved')}
              </button>
              <button type="button" className="btn-secondary" onClick={() => { setText(''); onChange('popoutMpvParams', ''); }}>
                {t('playbackSettings.clearAll')}
              </button>
              <button type="button" className="btn-secondary" onClick={runCheck}>{t('playbackSettings.popout.check')}</button>
            </div>
            <DebugBox text={check} />
          </>
        )}
      </section>
    </div>
  );
}

/** A whole-number field handed over on every edit, bounded at once. */
function LiveWholeField({ id, label, hint, unit, value, min, max, fallback, onStore }) {
  const [text, setText] = useState(String(value));
  // The typed text stays while the value is the one it gave; a value from elsewhere replaces it.
  const handed = useRef(value);
  useEffect(() => {
    if (value !== handed.current) setText(String(value));
    handed.current = value;
  }, [value]);
  return (
    <WholeField
      id={id}
      label={label}
      hint={hint}
      unit={unit}
      min={min}
      max={max}
      value={text}
      onChange={(next) => {
        setText(next);
        handed.current = boundedWhole(next, { min, max, fallback });
        onStore(handed.current);
      }}
      onCommit={() => setText(String(value))}
    />
  );
}

export function SkipIntroSettings({ values, onChange }) {
  const { t } = useTranslation('settings');
  return (
    <div className="playback-settings-tab">
      <section className="theme-card">
        <h4>{t('playbackSettings.skipIntro.title')}</h4>
        <p className="theme-hint">{t('playbackSettings.skipIntro.description')}</p>
        <Toggle
          id="skip-intro-auto"
          label={t('playbackSettings.skipIntro.auto')}
          hint={t('playbackSettings.skipIntro.autoHint')}
          checked={values.skipIntroAutoSkip === true}
          onChange={(on) => onChange('skipIntroAutoSkip', on)}
        />
        <LiveWholeField
          id="skip-intro-timer"
          label={t('playbackSettings.skipIntro.timer')}
          hint={t('playbackSettings.skipIntro.timerHint')}
          value={values.skipIntroTimerSeconds ?? 10}
          min={3}
          max={30}
          fallback={10}
          onStore={(next) => onChange('skipIntroTimerSeconds', next)}
        />
      </section>
    </div>
  );
}

export function CatchupSettings({ values, onChange }) {
  const { t } = useTranslation('settings');
  const minutes = t('playbackSettings.catchup.min');
  return (
    <div className="playback-settings-tab">
      <section className="theme-card">
        <h4>{t('playbackSettings.catchup.title')}</h4>
        <p className="theme-hint">{t('playbackSettings.catchup.description')}</p>
        <LiveWholeField
          id="catchup-start-padding"
          label={t('playbackSettings.catchup.start')}
          hint={t('playbackSettings.catchup.startHint')}
          unit={minutes}
          value={values.catchupStartPadding ?? 0}
          min={0}
          max={60}
          fallback={0}
          onStore={(next) => onChange('catchupStartPadding', next)}
        />
        <LiveWholeField
          id="catchup-end-padding"
          label={t('playbackSettings.catchup.end')}
          hint={t('playbackSettings.catchup.endHint')}
          unit={minutes}
          value={values.catchupEndPadding ?? 0}
          min={0}
          max={120}
          fallback={0}
          onStore={(next) => onChange('catchupEndPadding', next)}
        />
        <Toggle
          id="catchup-continue"
          label={t('playbackSettings.catchup.continue')}
          hint={t('playbackSettings.catchup.continueHint')}
          checked={values.catchupContinuePlaying === true}
          onChange={(on) => onChange('catchupContinuePlaying', on)}
        />
      </section>
    </div>
  );
}

const VOD_ROWS = [
  ['vodAutoPlayNextEpisode', 'autoPlay', true],
  ['vodShowSourceBadge', 'sourceBadge', false],
  ['blurUnwatchedEpisodes', 'blur', false],
  ['useScrollwheelSeek', 'wheelSeek', false],
  ['useScrollwheelSeekInvert', 'wheelInvert', false],
];

export function VodPlaybackSettings({ values, onChange }) {
  const { t } = useTranslation('settings');
  return (
    <div className="playback-settings-tab">
      <section className="theme-card">
        <h4>{t('playbackSettings.vod.title')}</h4>
        <p className="theme-hint">{t('playbackSettings.vod.description')}</p>
        {VOD_ROWS.map(([key, text, fallback]) => (
          <Toggle
            key={key}
            id={`vod-${key}`}
            label={t(`playbackSettings.vod.${text}`)}
            hint={t(`playbackSettings.vod.${text}Hint`)}
            checked={typeof values[key] === 'boolean' ? values[key] : fallback}
            disabled={key === 'useScrollwheelSeekInvert' && values.useScrollwheelSeek !== true}
            onChange={(on) => onChange(key, on)}
          />
        ))}
      </section>
    </div>
  );
}
