import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { ChannelLogo } from '../../logos/index.js';
import SegmentSwitch from '../editor/SegmentSwitch.jsx';

export const BACKGROUNDS = ['auto', 'light', 'dark'];
export const PADDINGS = [null, 'default', 'none'];
export const PADDING_MARKS = { global: '✨', default: '📐', none: '🖼️' };
export const paddingKey = (value) => value ?? 'global';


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
      <SegmentSwitch
        className="logo-editor-switch"
        value={background}
        onChange={(value) => onBackground(id, value)}
        options={BACKGROUNDS.map((value) => ({ value, label: t(`background.${value}`), title: t(`background.${value}Title`) }))}
      />
      <SegmentSwitch
        className="logo-editor-switch"
        value={padding}
        onChange={(value) => onPadding(id, value)}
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
