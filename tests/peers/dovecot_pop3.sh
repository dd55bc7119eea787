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
# The login processes refuse root; mail is read as uid 65534.
if [ "$(id -u)" -eq 0 ]; then chown -R 65534:65534 "$dir/mail"; fi
rm -f "$dir/run/master.pid"
exec dovecot -F -c "$dir/dovecot.conf"
