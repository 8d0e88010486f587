// The note's binding menu and the pictures of bindings.
export { ContextBindingMenu, type ContextBindingMenuProps } from './ContextBindingMenu';
export { resolveBindingIcon } from './resolveBindingIcon';
