#!/bin/sh
# Runs a POP3-only dovecot in the foreground on 127.0.0.1:PORT, entirely under DIR, with the user
# "testuser" (password "secret") whose Maildir is DIR/mail/testuser/Maildir. Seed messages into its
# new/ folder before or while it runs; stop it with SIGTERM.
# usage: dovecot_pop3.sh DIR PORT
set -e
dir=$1
port=$2
here=$(dirname "$0")
maildir="$dir/mail/testuser/Maildir"
mkdir -p "$maildir/new" "$maildir/cur" "$maildir/tmp"
chmod 755 "$dir"
sed -e "s#@DIR@#$dir#g" -e "s#@PORT@#$port#g" "$here/dovecot-pop3.conf.in" > "$dir/dovecot.conf"
echo "testuser:{PLAIN}secret" > "$dir/users"
if [ "$(id -u)" -eq 0 ]; then
  # The login processes refuse root; mail is read as uid 65534.
  chown -R 65534:65534 "$dir/mail"
else
  # Without root every process runs as the calling user.
  me=$(id -un)
  sed -i -e "s#uid=65534 gid=65534#uid=$(id -u) gid=$(id -g)#" \
         -e "s#^default_login_user = .*#default_login_user = $me#" \
         -e "s#^default_internal_user = .*#default_internal_user = $me#" \
         -e "s#^default_internal_group = .*#default_internal_group = $(id -gn)#" "$dir/dovecot.conf"
fi
rm -f "$dir/run/master.pid"
exec "$(command -v dovecot || echo /usr/sbin/dovecot)" -F -c "$dir/dovecot.conf"
