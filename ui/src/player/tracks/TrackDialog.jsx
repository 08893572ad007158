import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { DEFAULT_SUBTITLE_SETTINGS } from '../../settings/defaults.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import {
  captionChannel, channelDelayKey, clamp, formatDelay, numberOf, selectedTrackId, splitTracks, stepDelay,
  withChannelDelay,
} from './trackLogic.js';
import { logSub } from './subtitleLog.js';
import './tracks.css';

const DELAY_STEPS = [[-1, 'minusOne'], [-0.1, 'minusTenth'], [0.1, 'plusTenth'], [1, 'plusOne']];
const ALIGNMENTS = ['left', 'center', 'right'];

const quietly = async (run) => {
  try {
    return await run();
  } catch {
    return undefined;
  }
};

function styleOf(settings) {
  return { ...DEFAULT_SUBTITLE_SETTINGS, ...(settings ?? {}) };
}

function TrackRow({ label, badges = [], detail, active, onPick }) {
  return (
    <div
      role="option"
      tabIndex={0}
      aria-selected={active}
      className={`track-row${active ? ' track-row-active' : ''}`}
      onClick={onPick}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          onPick();
        }
      }}
    >
      <span className="track-row-mark" aria-hidden="true">{active ? '●' : ''}</span>
      <span className="track-row-label">{label}</span>
      {badges.map((badge) => <span key={badge} className="track-badge">{badge}</span>)}
      {detail && <span className="track-row-detail">{detail}</span>}
    </div>
  );
}

function DelayRow({ kind, value, onStep, onReset }) {
  const { t } = useTranslation('player');
  return (
    <div className="track-delay">
      <span className="track-delay-title">{t(`tracks.${kind}DelayTitle`)}</span>
      <div className="track-delay-controls">
        {DELAY_STEPS.map(([step, name]) => (
          <button key={name} type="button" className="track-delay-btn" title={t(`tracks.${kind}Delay.${name}`)} onClick={() => onStep(step)}>
            {t(`tracks.delayStep.${name}`)}
          </button>
        ))}
        <span className="track-delay-value" data-testid="track-delay-value">{formatDelay(value)}</span>
        <button type="button" className="track-delay-btn" onClick={onReset}>{t('tracks.reset')}</button>
      </div>
    </div>
  );
}

function TrackList({ kind, tracks, loading, onPick }) {
  const { t } = useTranslation('player');
  const split = splitTracks(tracks, kind);
  const chosen = selectedTrackId(split);
  const fallback = (track) => t(kind === 'audio' ? 'tracks.audioNumber' : 'tracks.subtitleNumber', { id: track.id });
  const detail = (track) => [track.lang, track.codec].filter(Boolean).map((part) => String(part).toUpperCase()).join(' · ');
  if (loading) return <p className="track-empty">{t('tracks.loading')}</p>;
  return (
    <div role="listbox" aria-label={t(kind === 'audio' ? 'tracks.audioHeading' : 'tracks.subtitleHeading')}>
      <h4 className="track-section">{t(kind === 'audio' ? 'tracks.audioHeading' : 'tracks.subtitleHeading')}</h4>
      <TrackRow label={t('tracks.disabled')} active={chosen === 0} onPick={() => onPick(0)} />
      {split.regular.map((track) => (
        <TrackRow
          key={track.id}
          label={track.title || fallback(track)}
          badges={track.default ? [t('tracks.defaultBadge')] : []}
          detail={detail(track)}
          active={chosen === track.id}
          onPick={() => onPick(track.id)}
        />
      ))}
      {split.regular.length === 0 && split.captions.length === 0 && (
        <p className="track-empty">{t(kind === 'audio' ? 'tracks.noAudio' : 'tracks.noSubtitles')}</p>
      )}
      {split.captions.length > 0 && (
        <>
          <h4 className="track-section">{t('tracks.closedCaptioning')}</h4>
          {split.captions.map((track) => (
            <TrackRow
              key={track.id}
              label={t('tracks.captionLabel', { channel: captionChannel(track) })}
              badges={[t('tracks.ccBadge')]}
              active={chosen === track.id}
              onPick={() => onPick(track.id)}
            />
          ))}
        </>
      )}
    </div>
  );
}

function AudioDevices({ devices, current, onPick }) {
  const { t } = useTranslation('player');
  return (
    <div role="listbox" aria-label={t('tracks.audioDevicesTab')}>
      <TrackRow label={t('tracks.autoDevice')} active={current === 'auto'} onPick={() => onPick('auto')} />
      {devices.filter((device) => device?.name && device.name !== 'auto').map((device) => (
        <TrackRow key={device.name} label={device.description || device.name} active={current === device.name} onPick={() => onPick(device.name)} />
      ))}
    </div>
  );
}

function SubtitleStyle({ bridge }) {
  const { t } = useTranslation('player');
  const stored = useSettingsStore((s) => s.subtitleSettings);
  const style = styleOf(stored);
  const store = (partial) => useSettingsStore.getState().setSubtitleSettings(partial);
  const boxOn = Boolean(style.subBackgroundEnabled);

  const setBox = (on) => {
    store({ subBackgroundEnabled: on });
    if (on) {
      quietly(() => bridge.setSubtitleBackColor(style.subBackgroundColor, style.subBackgroundOpacity));
      quietly(() => bridge.setSubtitleBorderStyle('background-box'));
    } else {
      quietly(() => bridge.setSubtitleBackColor(style.subBackgroundColor, 0));
      quietly(() => bridge.setSubtitleBorderStyle('outline-and-shadow'));
    }
  };
  const setBackColour = (colour, opacity) => {
    store({ subBackgroundColor: colour, subBackgroundOpacity: opacity });
    if (boxOn) quietly(() => bridge.setSubtitleBackColor(colour, opacity));
  };

  return (
    <div className="track-style">
      <label className="track-style-row">
        <span>{t('tracks.fontSize')}</span>
        <input type="range" min="10" max="80" value={style.defaultSize} onChange={(event) => {
          const size = clamp(Number(event.target.value), 10, 80);
          store({ defaultSize: size });
          quietly(() => bridge.setSubtitleSize(size));
        }} />
        <span className="track-style-value">{style.defaultSize}</span>
      </label>
      <label className="track-style-row">
        <span>{t('tracks.verticalPosition')}</span>
        <input type="range" min="0" max="100" value={style.subVerticalOffset} onChange={(event) => {
          const position = clamp(Number(event.target.value) || 0, 0, 100);
          store({ subVerticalOffset: position });
          quietly(() => bridge.setSubtitlePos(position));
        }} />
        <span className="track-style-value">{style.subVerticalOffset}</span>
      </label>
      <div className="track-style-row">
        <span>{t('tracks.alignment')}</span>
        <div className="track-align">
          {ALIGNMENTS.map((align) => (
            <button key={align} type="button" aria-pressed={style.subAlign === align}
              className={`track-delay-btn${style.subAlign === align ? ' track-btn-on' : ''}`}
              onClick={() => {
                store({ subAlign: align });
                quietly(() => bridge.setSubtitleAlign(align));
              }}
            >{t(`tracks.align.${align}`)}</button>
          ))}
        </div>
      </div>
      <label className="track-style-row">
        <span>{t('tracks.textColor')}</span>
        <input type="color" value={String(style.subColor).toLowerCase()} onChange={(event) => {
          store({ subColor: event.target.value });
          quietly(() => bridge.setSubtitleColor(event.target.value));
        }} />
      </label>
      <label className="track-style-row">
        <span>{t('tracks.backgroundBox')}</span>
        <input type="checkbox" checked={boxOn} onChange={(event) => setBox(event.target.checked)} />
      </label>
      {boxOn && (
        <>
          <label className="track-style-row">
            <span>{t('tracks.backgroundColor')}</span>
            <input type="color" value={String(style.subBackgroundColor).toLowerCase()}
              onChange={(event) => setBackColour(event.target.value, style.subBackgroundOpacity)} />
          </label>
          <label className="track-style-row">
            <span>{t('tracks.backgroundOpacity')}</span>
            <input type="range" min="0" max="100" value={style.subBackgroundOpacity}
              onChange={(event) => setBackColour(style.subBackgroundColor, clamp(Number(event.target.value) || 0, 0, 100))} />
            <span className="track-style-value">{style.subBackgroundOpacity}</span>
          </label>
        </>
      )}
    </div>
  );
}

/**
 * The audio or subtitle dialog of the player: the tracks of that kind with
 * closed captions apart, the delay, and the audio devices or subtitle style.
 * Every change goes to the player at once.
 */
export default function TrackDialog({ open, type = 'audio', onClose, channel = null, bridge }) {
  const { t } = useTranslation('player');
  const kind = type === 'subtitle' ? 'subtitle' : 'audio';
  const [tab, setTab] = useState('tracks');
  const [tracks, setTracks] = useState([]);
  const [loading, setLoading] = useState(false);
  const [delay, setDelay] = useState(0);
  const [devices, setDevices] = useState([]);
  const audioDevice = useSettingsStore((s) => s.subtitleSettings?.audioDevice) || 'auto';

  useEffect(() => {
    if (!open) return undefined;
    let live = true;
    setTab('tracks');
    setLoading(true);
    (async () => {
      const list = await quietly(() => bridge.getTrackList());
      const delayAnswer = await quietly(() => bridge.getProperty(kind === 'audio' ? 'audio-delay' : 'sub-delay'));
      const deviceAnswer = kind === 'audio' ? await quietly(() => bridge.getProperty('audio-device-list')) : null;
      if (!live) return;
      setTracks(Array.isArray(list) ? list : []);
      setDelay(numberOf(delayAnswer));
      const deviceList = deviceAnswer && typeof deviceAnswer === 'object' && 'data' in deviceAnswer ? deviceAnswer.data : deviceAnswer;
      setDevices(Array.isArray(deviceList) ? deviceList : []);
      setLoading(false);
    })();
    return () => { live = false; };
  }, [open, kind, bridge]);

  useEscapeKey(onClose, { active: open, first: true });

  const applyDelay = useCallback(async (value) => {
    setDelay(value);
    if (kind === 'subtitle') {
      await quietly(() => bridge.setSubtitleDelay(value));
      return;
    }
    await quietly(() => bridge.setProperty('audio-delay', value));
    const key = channelDelayKey(channel);
    if (key === null) return;
    const settings = useSettingsStore.getState();
    settings.setChannelAudioDelays(withChannelDelay(settings.channelAudioDelays, key, value));
  }, [bridge, channel, kind]);

  if (!open) return null;

  const pick = async (id) => {
    if (kind === 'audio') {
      await quietly(() => bridge.setAudioTrack(id));
    } else {
      logSub('select', `user picked subtitle track ${id}`);
      await quietly(() => bridge.setSubtitleTrack(id, { userInitiated: true }));
    }
    onClose();
  };
  const pickDevice = (name) => {
    quietly(() => bridge.setProperty('audio-device', name));
    useSettingsStore.getState().setSubtitleSettings({ audioDevice: name });
  };

  const tabs = kind === 'audio' ? [['tracks', 'audioTracksTab'], ['extra', 'audioDevicesTab']] : [['tracks', 'subtitleTracksTab'], ['extra', 'subtitleSettingsTab']];
  return (
    <div className="modal-backdrop track-backdrop" role="presentation" onMouseDown={(event) => { if (event.target === event.currentTarget) onClose(); }}>
      <div className="modal track-dialog" role="dialog" aria-modal="true" aria-label={t(kind === 'audio' ? 'tracks.audioTitle' : 'tracks.subtitleTitle')}>
        <div className="dialog-head">
          <h3>{t(kind === 'audio' ? 'tracks.audioTitle' : 'tracks.subtitleTitle')}</h3>
        </div>
        <div className="track-tabs" role="tablist">
          {tabs.map(([id, label]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={`track-tab${tab === id ? ' track-tab-active' : ''}`} onClick={() => setTab(id)}>
              {t(`tracks.${label}`)}
            </button>
          ))}
        </div>
        <div className="track-body">
          {tab === 'tracks' && (
            <>
              <TrackList kind={kind} tracks={tracks} loading={loading} onPick={pick} />
              <DelayRow kind={kind} value={delay} onStep={(step) => applyDelay(stepDelay(delay, step))} onReset={() => applyDelay(0)} />
            </>
          )}
          {tab === 'extra' && kind === 'audio' && <AudioDevices devices={devices} current={audioDevice} onPick={pickDevice} />}
          {tab === 'extra' && kind === 'subtitle' && <SubtitleStyle bridge={bridge} />}
        </div>
        <div className="track-foot">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('tracks.cancel')}</button>
        </div>
      </div>
    </div>
  );
}
