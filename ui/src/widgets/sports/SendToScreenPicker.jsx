import { useTranslation } from 'react-i18next';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import '../../kit/dialog.css';
import { screenTargets } from './rules.js';

/**
 * Where a picked channel plays while a multiview layout is on: the main player or another screen. `multiview`
 * is {layout, slots}; `onPlayMain` (channel) and `onSendToSlot` (screen, name, url, source id) play it.
 */
export function SendToScreenPicker({ channel, multiview, mainName, onPlayMain, onSendToSlot, onClose }) {
  const { t } = useTranslation('widgets');
  useEscapeKey(onClose, { first: true });
  const name = channel.alias || channel.name || '';
  const choose = (screen) => {
    onClose();
    if (screen === 1) onPlayMain(channel);
    else onSendToSlot(screen, name, channel.direct_url || channel.url || '', channel.source_id);
  };
  return (
    <div className="modal-backdrop" role="presentation" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div className="modal send-to-screen" role="dialog" aria-modal="true" aria-labelledby="send-to-screen-title">
        <h2 id="send-to-screen-title">{t('sports.sendTitle')}</h2>
        <p>{name}</p>
        <div className="send-to-screen__targets">
          {screenTargets(multiview.layout, { mainName, slots: multiview.slots }).map((target) => (
            <button key={target.screen} type="button" className="btn-secondary" onClick={() => choose(target.screen)}>
              {target.screen === 1 ? t('sports.mainPlayer') : t('sports.screen', { num: target.screen })}
              {target.channelName ? ` — ${target.channelName}` : ''}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
