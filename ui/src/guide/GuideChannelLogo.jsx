import { ChannelLogo } from '../logos/index.js';
import { useSettingsStore } from '../settings/store.js';

/** A channel's logo tile as the guide's rows draw it: its own choices over its source's defaults. */
export default function GuideChannelLogo({ channel, name }) {
  const sourceBackground = useSettingsStore((s) => s.sourceLogoBackgroundOverrides?.[channel.source_id]);
  const sourceShape = useSettingsStore((s) => s.sourceLogoDisplayOverrides?.[channel.source_id]);
  return (
    <ChannelLogo
      src={channel.stream_icon || null}
      name={name}
      className="guide-channel-logo"
      background={channel.logo_background}
      defaultBackground={sourceBackground}
      padding={channel.logo_padding}
      shape={sourceShape}
    />
  );
}
