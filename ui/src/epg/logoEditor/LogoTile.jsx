import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { ChannelLogo } from '../../logos/index.js';

export const BACKGROUNDS = ['auto', 'light', 'dark'];
export const PADDINGS = [null, 'default', 'none'];
export const PADDING_MARKS = { global: '✨', default: '📐', none: '🖼️' };
export const paddingKey = (value) => value ?? 'global';

function Switch({ options, value, onPick }) {
  return (
    <div className="epg-editor-switch logo-editor-switch" role="group">
      {options.map((option) => (
        <button
          key={String(option.value)}
          type="button"
          className={option.value === value ? 'active' : ''}
          title={option.title}
          aria-pressed={option.value === value}
          onClick={(event) => {
            event.stopPropagation();
            onPick(option.value);
          }}
        >
          {option.mark && <span aria-hidden="true">{`${option.mark} `}</span>}
          {option.label}
        </button>
      ))}
    </div>
  );
}

/** One channel's tile: selection, logo preview, status and its own background and padding switches. */
function LogoTile({ channel, background, padding, selected, onToggle, onBackground, onPadding }) {
  const { t } = useTranslation('logoEditor');
  const id = channel.stream_id;
  const name = channel.name ?? String(id);
  return (
    <div className={`logo-editor-tile${selected ? ' selected' : ''}`} data-stream-id={id} onClick={() => onToggle(id)}>
      <div className="logo-editor-tile-head">
        <input
          type="checkbox"
          checked={selected}
          aria-label={name}
          onClick={(event) => event.stopPropagation()}
          onChange={() => onToggle(id)}
        />
        <span className="logo-editor-tile-name" title={name}>{name}</span>
      </div>
      <div className="logo-editor-preview">
        <ChannelLogo
          src={channel.stream_icon || ''}
          name={name}
          background={background}
          padding={padding ?? undefined}
          className="guide-channel-logo logo-editor-logo"
        />
      </div>
      <span className={`logo-editor-status bg-${background}`}>
        {t(`status.${background === 'light' || background === 'dark' ? background : 'auto'}`)}
        {padding === 'none' && t('status.noPad')}
      </span>
      <Switch
        value={background}
        onPick={(value) => onBackground(id, value)}
        options={BACKGROUNDS.map((value) => ({ value, label: t(`background.${value}`), title: t(`background.${value}Title`) }))}
      />
      <Switch
        value={padding}
        onPick={(value) => onPadding(id, value)}
        options={PADDINGS.map((value) => ({
          value,
          mark: PADDING_MARKS[paddingKey(value)],
          label: t(`padding.${paddingKey(value)}`),
          title: t(`padding.${paddingKey(value)}Title`),
        }))}
      />
    </div>
  );
}

export default memo(LogoTile);
