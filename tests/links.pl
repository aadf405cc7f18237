#!/usr/bin/perl
# Usage: links.pl DOCUMENT...
#
# Each relative link of each DOCUMENT, Markdown or HTML, must lead to a file
# (not a directory) and, where it names one, to a heading (as GitHub names
# it) or an id there.
# Prints each link that does not, and then exits 1.
use strict;
use warnings;
use File::Basename;

sub text { open my $f, '<', $_[0] or return ''; local $/; return <$f> }

sub anchors {
    my ($doc) = @_;
    return text($doc) =~ /\bid="([^"]+)"/g unless $doc =~ /\.md$/;
    return map { (my $a = lc) =~ s/[^\w -]//g; $a =~ y/ /-/r } text($doc) =~ /^#+ +(.+?) *$/mg;
}

my $bad = 0;
for my $doc (@ARGV) {
    my $link = $doc =~ /\.md$/ ? qr/\]\(([^)\s]+)\)/ : qr/\b(?:href|src)="([^"]+)"/;
    for (text($doc) =~ /$link/g) {
        next if /^[a-z][\w+.-]*:/i;
        my ($path, $anchor) = /^([^#]*)#?(.*)$/;
        my $to = $path ? dirname($doc) . "/$path" : $doc;
        next if -f $to && ($anchor eq '' || grep { $_ eq $anchor } anchors($to));
        print "$doc: $_\n";
        $bad = 1;
    }
}
exit $bad;
