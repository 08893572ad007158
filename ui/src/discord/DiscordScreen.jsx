import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../settings/store.js';
import { Toggle } from '../kit/controls.jsx';

const OPTIONS = [
  ['discordHideTitle', 'hideTitle'],
  ['discordShowWhenPaused', 'whenPaused'],
  ['discordShowWhenBrowsing', 'whenBrowsing'],
  ['discordShowPoster', 'poster'],
  ['discordShowTimestamp', 'timestamp'],
];

/** The Discord presence switches; each change goes through the panel. */
export default function DiscordScreen({ onChange }) {
  const { t } = useTranslation('settings');
  const s = useSettingsStore(useShallow((state) => Object.fromEntries(
    ['discordRichPresence', ...OPTIONS.map(([key]) => key)].map((key) => [key, state[key]]),
  )));
  const on = s.discordRichPresence === true;
  return (
    <div className="discord-screen">
      <section className="settings-status-card">
        <div>
          <h4>{t('discordTab.integration')}</h4>
          <p>{on ? t('discordTab.active') : t('discordTab.disabled')}</p>
        </div>
        <span className={`settings-status-dot${on ? ' is-on' : ''}`}>{on ? t('panel.active') : t('panel.inactive')}</span>
      </section>
      <section className="theme-card">
        <h4>{t('discordTab.title')}</h4>
        <p className="theme-hint">{t('discordTab.description')}</p>
        <Toggle id="discord-rich-presence" label={t('discordTab.show')} hint={t('discordTab.showHint')} checked={on} onChange={(v) => onChange('discordRichPresence', v)} />
        {on && OPTIONS.map(([key, name]) => (
          <Toggle key={key} id={key} label={t(`discordTab.${name}`)} hint={t(`discordTab.${name}Hint`)} checked={s[key] === true} onChange={(v) => onChange(key, v)} />
        ))}
      </section>
    </div>
  );
}
