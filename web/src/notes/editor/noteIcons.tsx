// The icons a note can hold inline, by their stored names, in the order the picker shows them.
// Stored names are the note's own vocabulary: they map to the icon set through this table, never
// through the set's export names, which change between its versions.

import {
  AlertCircle, Bell, Bookmark, Briefcase, Calendar, Camera, CheckCircle2, Cloud, Compass, FileText, Flag, Flame,
  Folder, Gift, Globe, Heart, Info, Key, Lightbulb, Lock, Mail, Map, Monitor, Moon, Music, Package, Paperclip,
  Phone, Pin, Printer, Rocket, Save, Search, Send, Settings, Shield, ShoppingBag, ShoppingCart, Smile, Sparkles,
  Star, Sun, Tag, Target, Trash, Truck, Tv, Umbrella, Unlock, User, Video, Watch, Wifi, Zap, ZoomIn,
  type LucideIcon,
} from 'lucide-react';

export const NOTE_ICONS: ReadonlyArray<readonly [string, LucideIcon]> = [
  ['Star', Star], ['Heart', Heart], ['Zap', Zap], ['Flame', Flame], ['Sparkles', Sparkles],
  ['CheckCircle2', CheckCircle2], ['AlertCircle', AlertCircle], ['Info', Info], ['Bookmark', Bookmark],
  ['Flag', Flag], ['Target', Target], ['Rocket', Rocket], ['Bell', Bell], ['Briefcase', Briefcase],
  ['Calendar', Calendar], ['Camera', Camera], ['Cloud', Cloud], ['Compass', Compass], ['FileText', FileText],
  ['Folder', Folder], ['Gift', Gift], ['Globe', Globe], ['Key', Key], ['Lightbulb', Lightbulb], ['Lock', Lock],
  ['Mail', Mail], ['Map', Map], ['Monitor', Monitor], ['Moon', Moon], ['Music', Music], ['Package', Package],
  ['Paperclip', Paperclip], ['Phone', Phone], ['Pin', Pin], ['Printer', Printer], ['Save', Save],
  ['Search', Search], ['Send', Send], ['Settings', Settings], ['Shield', Shield], ['ShoppingBag', ShoppingBag],
  ['ShoppingCart', ShoppingCart], ['Smile', Smile], ['Sun', Sun], ['Tag', Tag], ['Trash', Trash],
  ['Truck', Truck], ['Tv', Tv], ['Umbrella', Umbrella], ['Unlock', Unlock], ['User', User], ['Video', Video],
  ['Watch', Watch], ['Wifi', Wifi], ['ZoomIn', ZoomIn],
];

const BY_NAME = new globalThis.Map<string, LucideIcon>(NOTE_ICONS);

/** The icon of a stored name; a name the table does not know shows the star. */
export function noteIcon(name: string | null | undefined): LucideIcon {
  return (name && BY_NAME.get(name)) || Star;
}
