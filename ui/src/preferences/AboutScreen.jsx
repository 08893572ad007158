import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import changelogText from '../../../CHANGELOG.md?raw';
import { invoke } from '../shell/core.js';
import { getVersion } from '../shell/app.js';
import { Changelog, useUpdateDialogs } from '../updates/index.js';
import { LINKS, openExternal } from '../kit/links.js';
import {
  APP_ICONS, DEFAULT_APP_ICON, appIconPicture, readAppIcon, storeAppIcon,
} from './appIcons.js';
import { ytdlpErrorText, ytdlpState, ytdlpUpdateText } from './ytdlp.js';
import { SETTINGS_COMMANDS } from '../settings/commands.js';

const ABOUT_LINKS = [['github', 'GitHub'], ['documentation', 'Documentation'], ['discord', 'Discord']];
const APPLYING_MS = 1200;

function AppIcons() {
  const { t } = useTranslation('settings');
  const [current, setCurrent] = useState(readAppIcon);
  const [applying, setApplying] = useState(null);
  useEffect(() => {
    if (!applying) return undefined;
    const timer = setTimeout(() => setApplying(null), APPLYING_MS);
    return () => clearTimeout(timer);
  }, [applying]);
  const choose = (id) => {
    setCurrent(id);
    storeAppIcon(id);
    setApplying(id);
    Promise.resolve().then(() => invoke(SETTINGS_COMMANDS.setAppIcon, { iconId: id })).catch(() => {});
  };
  return (
    <section className="theme-card">
      <h4>{t('aboutTab.appIcon')}</h4>
      <p className="theme-hint">{t('aboutTab.appIconDescription')}</p>
      <div className="settings-icon-grid">
        {APP_ICONS.map((icon) => (
          <button key={icon.id} type="button" data-icon-id={icon.id} className={`theme-tile settings-icon-card${current === icon.id ? ' active' : ''}`} aria-pressed={current === icon.id} onClick={() => choose(icon.id)}>
            <span className="settings-icon-preview" style={{ background: icon.swatch }} aria-hidden="true">
              <img src={appIconPicture(icon.id)} alt="" onError={(event) => { event.currentTarget.hidden = true; }} />
            </span>
            <span className="settings-icon-name">{t(`aboutTab.icons.${icon.id}.name`)}</span>
            <span className="settings-icon-description">{t(`aboutTab.icons.${icon.id}.description`)}</span>
            {icon.id === DEFAULT_APP_ICON && <span className="settings-badge">{t('aboutTab.default')}</span>}
            {current === icon.id && <span className="theme-tile-tick settings-icon-tick" aria-hidden="true">{applying === icon.id ? '…' : '✓'}</span>}
            {applying === icon.id && <span className="settings-icon-applying">{t('aboutTab.applying')}</span>}
          </button>
        ))}
      </div>
    </section>
  );
}

function Ytdlp() {
  const { t } = useTranslation('settings');
  const [info, setInfo] = useState(null);
  const [updating, setUpdating] = useState(false);
  const [message, setMessage] = useState(null);
  useEffect(() => {
    let alive = true;
    Promise.resolve().then(() => invoke(SETTINGS_COMMANDS.ytdlpInfo))
      .then((answer) => ytdlpState(answer), () => ytdlpState(null))
      .then((state) => { if (alive) setInfo(state); });
    return () => { alive = false; };
  }, []);
  const update = async () => {
    setUpdating(true);
    setMessage(null);
    try {
      const answer = await invoke(SETTINGS_COMMANDS.updateYtdlp);
      setMessage(ytdlpUpdateText(answer));
      if (answer?.status === 'updated') setInfo({ found: true, path: answer.path ?? info?.path ?? null, version: answer.version ?? null });
    } catch (error) {
      setMessage(ytdlpErrorText(error));
    } finally {
      setUpdating(false);
    }
  };
  const shown = (value) => (info === null ? t('aboutTab.loading') : value ?? t('aboutTab.notFound'));
  return (
    <section className="theme-card">
      <h4>yt-dlp</h4>
      <p className="theme-hint">{t('aboutTab.ytdlpDescription')}</p>
      <dl className="settings-facts">
        <dt>{t('aboutTab.path')}</dt>
        <dd data-testid="ytdlp-path">{shown(info?.found ? info.path : null)}</dd>
        <dt>{t('aboutTab.versionLabel')}</dt>
        <dd data-testid="ytdlp-version">{shown(info?.found ? info.version : null)}</dd>
      </dl>
      <button type="button" className="btn-secondary" disabled={updating} onClick={update}>
        {updating ? t('aboutTab.updating') : t('aboutTab.updateYtdlp')}
      </button>
      {message && <p className="theme-hint" role="status" data-testid="ytdlp-message">{t(message[0], message[1])}</p>}
    </section>
  );
}

/** "About Kemra": version, links, the app icon, yt-dlp, updates and the changelog. */
export default function AboutScreen() {
  const { t } = useTranslation('settings');
  const [version, setVersion] = useState(null);
  useEffect(() => {
    let alive = true;
    Promise.resolve().then(getVersion).then((answer) => { if (alive) setVersion(String(answer)); }).catch(() => {});
    return () => { alive = false; };
  }, []);
  const links = ABOUT_LINKS.filter(([key]) => LINKS[key]);
  return (
    <div className="about-screen">
      <section className="theme-card settings-about-head">
        <h3>{t('aboutTab.title')}</h3>
        <p><span className="theme-field-label">{t('aboutTab.version')}</span> <strong data-testid="about-version">{version ?? t('aboutTab.loading')}</strong></p>
        {links.length > 0 && (
          <div className="settings-links">
            {links.map(([key, label]) => (
              <button key={key} type="button" className="btn-secondary" onClick={() => openExternal(LINKS[key])}>{label}</button>
            ))}
          </div>
        )}
      </section>
      <AppIcons />
      <Ytdlp />
      <section className="theme-card">
        <h4>{t('aboutTab.updates')}</h4>
        <button type="button" className="btn-primary" onClick={() => useUpdateDialogs.getState().openUpdate()}>{t('aboutTab.checkUpdates')}</button>
      </section>
      <section className="theme-card">
        <h4>{t('aboutTab.changelog')}</h4>
        <div className="settings-changelog"><Changelog text={changelogText} /></div>
      </section>
    </div>
  );
}
